// WebRequest's browser backend: emscripten's fetch (an XMLHttpRequest underneath),
// completed on the main thread between frames. It keeps the native backend's
// outcomes: a transport failure is an error with status 0, an HTTP status is no
// error, and the connect and total time limits and the body limit end a transfer
// with an error and no body.
#include <emscripten/em_js.h>
#include <emscripten/eventloop.h>
#include <emscripten/fetch.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/net/http_backend.h"
#include "engine/net/web_request.h"

namespace qv {
namespace {

// emscripten_fetch_close only forgets a running transfer: its XMLHttpRequest goes on,
// holding one of the browser's few connections to the host, and its events would
// write into the freed fetch. It is stopped here first, its handlers taken off.
EM_JS(void, qv_fetch_stop, (unsigned int id), {
  var xhr = Fetch.xhrs[id - 1];
  if (!xhr) return;
  xhr.onload = xhr.onerror = xhr.ontimeout = xhr.onprogress = xhr.onreadystatechange = null;
  xhr.abort();
});

}  // namespace

class HttpWorker {
 public:
  static HttpWorker& Instance() {
    static HttpWorker* worker = new HttpWorker;  // never destroyed: callbacks may outlive exit
    return *worker;
  }

  void Submit(std::shared_ptr<WebRequest> req) {
    if (req->abortRequested) return req->Finish(http::kAborted, 0, {});
    if (http::IsFileUrl(req->address)) {
      http::FileResult file = http::ReadLocalFile(req->address);
      bool ok = file.error.empty();
      return req->Finish(std::move(file.error), ok ? 200 : 0, std::move(file.bytes));
    }
    auto t = std::make_unique<Transfer>();
    t->request = std::move(req);
    WebRequest& r = *t->request;
    emscripten_fetch_attr_t attr;
    emscripten_fetch_attr_init(&attr);
    std::strcpy(attr.requestMethod, r.verb == WebRequest::Method::Post ? "POST" : "GET");
    // REPLACE: straight to the network. Without it emscripten first looks the address
    // up in its IndexedDB cache and only then starts the request, on a fetch that an
    // abort or a time-out may have freed by then.
    attr.attributes = EMSCRIPTEN_FETCH_LOAD_TO_MEMORY | EMSCRIPTEN_FETCH_REPLACE;
    // The total limit is kept here, as the connect one is: the browser's own ends the
    // transfer with no word of why.
    attr.timeoutMSecs = 0;
    attr.userData = t.get();
    attr.onsuccess = &HttpWorker::OnEnd;
    attr.onerror = &HttpWorker::OnEnd;
    attr.onprogress = &HttpWorker::OnProgress;
    attr.onreadystatechange = &HttpWorker::OnState;
    static const char* kFormHeaders[] = {"Content-Type", "application/x-www-form-urlencoded",
                                         nullptr};
    if (r.verb == WebRequest::Method::Post) {
      t->form = EncodeForm(r.fields);
      attr.requestHeaders = kFormHeaders;
      attr.requestData = t->form.data();
      attr.requestDataSize = t->form.size();
    }
    long connectMs = http::ToMilliseconds(r.connectTimeout);
    long totalMs = http::ToMilliseconds(r.timeout);
    Transfer* raw = t.get();
    active.push_back(std::move(t));
    raw->fetch = emscripten_fetch(&attr, raw->request->address.c_str());
    if (!raw->fetch) return End(raw, "Cannot start the HTTP request", 0, false);
    // The browser has no connect limit of its own: no headers in time ends the transfer.
    if (connectMs > 0)
      raw->connectTimer = emscripten_set_timeout(&HttpWorker::OnConnectTimeout, double(connectMs), raw);
    if (totalMs > 0) raw->totalTimer = emscripten_set_timeout(&HttpWorker::OnTotalTimeout, double(totalMs), raw);
  }

  void Wake() {
    std::vector<Transfer*> aborted;
    for (auto& t : active)
      if (t->request->abortRequested) aborted.push_back(t.get());
    for (Transfer* t : aborted) End(t, http::kAborted, 0, false);
  }

  void Shutdown() {
    std::vector<Transfer*> all;
    for (auto& t : active) all.push_back(t.get());
    for (Transfer* t : all) End(t, "Request aborted: network shutting down", 0, false);
  }

 private:
  struct Transfer {
    std::shared_ptr<WebRequest> request;
    emscripten_fetch_t* fetch = nullptr;
    std::string form;
    long connectTimer = 0;
    long totalTimer = 0;
    bool headersSeen = false;
  };

  static std::string EncodeForm(const WebRequest::Form& form) {
    auto append = [](std::string& out, const std::string& s) {
      static const char* kHex = "0123456789ABCDEF";
      for (unsigned char c : s) {
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
          out.push_back(char(c));
        } else {
          out.push_back('%');
          out.push_back(kHex[c >> 4]);
          out.push_back(kHex[c & 15]);
        }
      }
    };
    std::string out;
    for (const auto& [name, value] : form) {
      if (!out.empty()) out += '&';
      append(out, name);
      out += '=';
      append(out, value);
    }
    return out;
  }

  // Ends `t` once: stops and closes the fetch and publishes the result.
  void End(Transfer* t, std::string error, long status, bool keepBody) {
    auto it = std::find_if(active.begin(), active.end(), [t](auto& p) { return p.get() == t; });
    if (it == active.end()) return;
    std::unique_ptr<Transfer> owned = std::move(*it);
    active.erase(it);
    if (t->connectTimer) emscripten_clear_timeout(t->connectTimer);
    if (t->totalTimer) emscripten_clear_timeout(t->totalTimer);
    std::string body;
    if (keepBody && t->fetch && t->fetch->data)
      body.assign(t->fetch->data, size_t(t->fetch->numBytes));
    if (t->fetch) {
      if (t->fetch->readyState != 4) qv_fetch_stop(t->fetch->id);
      emscripten_fetch_close(t->fetch);
    }
    t->request->Finish(std::move(error), status, std::move(body));
  }

  static Transfer* Find(void* user) {
    for (auto& t : Instance().active)
      if (t.get() == user) return t.get();
    return nullptr;
  }

  static void OnState(emscripten_fetch_t* f) {
    Transfer* t = Find(f->userData);
    if (t && f->readyState >= 2 && !t->headersSeen) {
      t->headersSeen = true;
      if (t->connectTimer) emscripten_clear_timeout(t->connectTimer);
      t->connectTimer = 0;
    }
  }

  static void OnProgress(emscripten_fetch_t* f) {
    Transfer* t = Find(f->userData);
    if (!t) return;
    size_t cap = t->request->maxBodyBytes;
    uint64_t seen = std::max<uint64_t>(f->totalBytes, f->dataOffset + f->numBytes);
    if (seen > cap) Instance().End(t, TooLarge(cap), 0, false);
  }

  // Worded as curl words its two limits.
  static void TimedOut(void* user, long Transfer::*timer, const char* what, double WebRequest::*limit) {
    Transfer* t = Find(user);
    if (!t) return;
    t->*timer = 0;
    Instance().End(t, std::string(what) + " timed out after " +
                          std::to_string(http::ToMilliseconds(t->request.get()->*limit)) + " milliseconds",
                   0, false);
  }
  static void OnConnectTimeout(void* user) {
    TimedOut(user, &Transfer::connectTimer, "Connection", &WebRequest::connectTimeout);
  }
  static void OnTotalTimeout(void* user) {
    TimedOut(user, &Transfer::totalTimer, "Operation", &WebRequest::timeout);
  }

  static void OnEnd(emscripten_fetch_t* f) {
    Transfer* t = Find(f->userData);
    if (!t) return;
    long status = f->status;
    if (status == 0) {
      // The browser says nothing of why a transfer failed; the fetch's status text
      // is not about it, so none is quoted.
      return Instance().End(t, "Cannot reach " + t->request->address, 0, false);
    }
    if (uint64_t(f->numBytes) > t->request->maxBodyBytes)
      return Instance().End(t, TooLarge(t->request->maxBodyBytes), 0, false);
    Instance().End(t, {}, status, true);
  }

  static std::string TooLarge(size_t cap) {
    return "Reply body larger than " + std::to_string(cap) + " bytes";
  }

  std::vector<std::unique_ptr<Transfer>> active;
};

namespace http {
void Submit(std::shared_ptr<WebRequest> request) { HttpWorker::Instance().Submit(std::move(request)); }
void Wake() { HttpWorker::Instance().Wake(); }
void Shutdown() { HttpWorker::Instance().Shutdown(); }
}  // namespace http

}  // namespace qv
