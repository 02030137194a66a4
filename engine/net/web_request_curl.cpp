// WebRequest's native backend: libcurl's multi interface on one worker thread.
#include <curl/curl.h>

#include <memory>
#include <mutex>
#include <string_view>
#include <thread>
#include <vector>

#include "engine/net/http_backend.h"
#include "engine/net/web_request.h"

namespace qv {

using namespace http;

// One thread drives every HTTP transfer through a curl multi handle, so slow
// requests do not queue behind each other and no thread is made per request.
class HttpWorker {
 public:
  static HttpWorker& Instance() {
    // Never destroyed: requests and the exit hook may reach it during static
    // destruction. The thread itself is joined by the exit hook below.
    static HttpWorker* worker = new HttpWorker;
    return *worker;
  }

  void Submit(std::shared_ptr<WebRequest> req) {
    std::lock_guard lock(mutex);
    if (stopping) {
      req->Finish("Request aborted: network shutting down", 0, {});
      return;
    }
    if (!thread.joinable() && !StartLocked()) {
      req->Finish("Cannot start the HTTP worker", 0, {});
      return;
    }
    incoming.push_back(std::move(req));
    curl_multi_wakeup(multi);
  }

  void Wake() {
    std::lock_guard lock(mutex);
    if (multi) curl_multi_wakeup(multi);
  }

  void Shutdown() {
    std::lock_guard serial(shutdownMutex);
    std::thread worker;
    {
      std::lock_guard lock(mutex);
      if (!thread.joinable()) return;
      if (thread.get_id() == std::this_thread::get_id()) return;  // cannot join itself
      stopping = true;
      curl_multi_wakeup(multi);
      worker = std::move(thread);
    }
    worker.join();
    std::lock_guard lock(mutex);
    curl_multi_cleanup(multi);
    multi = nullptr;
    stopping = false;
  }

 private:
  struct Transfer {
    std::shared_ptr<WebRequest> request;
    CURL* easy = nullptr;
    curl_slist* headers = nullptr;
    std::string body;
    size_t maxBody = 0;
    bool bodyTooLarge = false;
    // Of the response being read: a redirect or a 100 Continue starts another block.
    bool inHeaders = false;
    bool headersComplete = false;
    char errorBuffer[CURL_ERROR_SIZE] = {};
  };

  bool StartLocked() {
    static std::once_flag globalInit;
    std::call_once(globalInit, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    multi = curl_multi_init();
    if (!multi) return false;
    thread = std::thread([this] { Run(); });
    return true;
  }

  static size_t OnBody(char* ptr, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    size_t n = size * count;
    if (t->body.size() + n > t->maxBody) {
      // Returning short makes curl end the transfer with a write error.
      t->bodyTooLarge = true;
      return 0;
    }
    t->body.append(ptr, n);
    return n;
  }

  static size_t OnHeader(char* ptr, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    std::string_view line(ptr, size * count);
    if (line.rfind("HTTP/", 0) == 0) {
      t->inHeaders = true;
      t->headersComplete = false;
    } else if (t->inHeaders && (line == "\r\n" || line == "\n")) {
      t->inHeaders = false;
      t->headersComplete = true;
    }
    return size * count;
  }

  static std::string EncodeForm(CURL* easy, const WebRequest::Form& form) {
    std::string out;
    auto append = [&](const std::string& s) {
      char* escaped = curl_easy_escape(easy, s.data(), static_cast<int>(s.size()));
      if (escaped) out += escaped;
      curl_free(escaped);
    };
    for (const auto& [name, value] : form) {
      if (!out.empty()) out += '&';
      append(name);
      out += '=';
      append(value);
    }
    return out;
  }

  // Starts one request; false when it already ended (file read, bad setup).
  std::unique_ptr<Transfer> Begin(std::shared_ptr<WebRequest> req) {
    if (req->abortRequested) {
      req->Finish(kAborted, 0, {});
      return nullptr;
    }
    if (IsFileUrl(req->address)) {
      // Local reads are short enough to do right here between transfers.
      FileResult file = ReadLocalFile(req->address);
      bool ok = file.error.empty();
      req->Finish(std::move(file.error), ok ? 200 : 0, std::move(file.bytes));
      return nullptr;
    }
    auto t = std::make_unique<Transfer>();
    t->easy = curl_easy_init();
    if (!t->easy) {
      req->Finish("Cannot create an HTTP transfer", 0, {});
      return nullptr;
    }
    CURL* e = t->easy;
    curl_easy_setopt(e, CURLOPT_URL, req->address.c_str());
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(e, CURLOPT_MAXREDIRS, 32L);
    // Signals would hit whichever thread the process picks.
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    // An abort or shutdown must not wait for a name lookup that hangs.
    curl_easy_setopt(e, CURLOPT_QUICK_EXIT, 1L);
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, ToMilliseconds(req->connectTimeout));
    curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, ToMilliseconds(req->timeout));
    t->maxBody = req->maxBodyBytes;
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &HttpWorker::OnBody);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, t.get());
    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &HttpWorker::OnHeader);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, t.get());
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, t->errorBuffer);
    curl_easy_setopt(e, CURLOPT_PRIVATE, t.get());
    if (req->verb == WebRequest::Method::Post) {
      std::string form = EncodeForm(e, req->fields);
      t->headers = curl_slist_append(t->headers, "Content-Type: application/x-www-form-urlencoded");
      // No 100-continue round trip: the servers we talk to answer small forms directly.
      t->headers = curl_slist_append(t->headers, "Expect:");
      curl_easy_setopt(e, CURLOPT_HTTPHEADER, t->headers);
      curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE, static_cast<long>(form.size()));
      curl_easy_setopt(e, CURLOPT_COPYPOSTFIELDS, form.c_str());
    }
    t->request = std::move(req);
    curl_multi_add_handle(multi, e);
    return t;
  }

  void End(std::unique_ptr<Transfer> t, CURLcode result, bool aborted) {
    long status = 0;
    curl_easy_getinfo(t->easy, CURLINFO_RESPONSE_CODE, &status);
    curl_multi_remove_handle(multi, t->easy);
    curl_off_t promised = -1;
    curl_easy_getinfo(t->easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &promised);
    std::string error;
    if (aborted)
      error = kAborted;
    else if (t->bodyTooLarge)
      error = "Reply body larger than " + std::to_string(t->maxBody) + " bytes";
    else if (result != CURLE_OK)
      error = t->errorBuffer[0] ? t->errorBuffer : curl_easy_strerror(result);
    else if (!t->headersComplete)
      // A reply cut off inside its headers would otherwise read as a real, empty one.
      error = "Reply ended inside its headers";
    else if (promised >= 0 && status != 204 && status != 304 &&
             curl_off_t(t->body.size()) < promised)
      error = "Reply ended after " + std::to_string(t->body.size()) + " of " +
              std::to_string(promised) + " bytes";
    curl_easy_cleanup(t->easy);
    curl_slist_free_all(t->headers);
    bool failed = !error.empty();
    t->request->Finish(std::move(error), status, failed ? std::string() : std::move(t->body));
  }

  void Run() {
    std::vector<std::unique_ptr<Transfer>> active;
    for (;;) {
      std::vector<std::shared_ptr<WebRequest>> batch;
      bool stop;
      {
        std::lock_guard lock(mutex);
        batch.swap(incoming);
        stop = stopping;
      }
      if (stop) {
        for (auto& req : batch) req->Finish("Request aborted: network shutting down", 0, {});
        for (auto& t : active) End(std::move(t), CURLE_OK, true);
        return;
      }
      for (auto& req : batch)
        if (auto t = Begin(std::move(req))) active.push_back(std::move(t));

      for (auto& t : active)
        if (t->request->abortRequested) End(std::move(t), CURLE_OK, true);
      std::erase(active, nullptr);

      int running = 0;
      curl_multi_perform(multi, &running);
      int left = 0;
      while (CURLMsg* msg = curl_multi_info_read(multi, &left)) {
        if (msg->msg != CURLMSG_DONE) continue;
        CURL* easy = msg->easy_handle;
        CURLcode result = msg->data.result;
        for (auto& t : active)
          if (t && t->easy == easy) End(std::move(t), result, false);
      }
      std::erase(active, nullptr);

      // Woken early by Submit, Abort and Shutdown through curl_multi_wakeup.
      curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
    }
  }

  std::mutex shutdownMutex;  // one Shutdown at a time
  std::mutex mutex;          // guards everything below
  std::vector<std::shared_ptr<WebRequest>> incoming;
  bool stopping = false;
  std::thread thread;
  CURLM* multi = nullptr;
};

namespace {
// Joins the worker when the process exits, so a transfer in flight neither
// keeps the process alive nor outlives the objects it uses.
struct WorkerExitHook {
  ~WorkerExitHook() { WebRequest::Shutdown(); }
} gWorkerExitHook;
}  // namespace

namespace http {
void Submit(std::shared_ptr<WebRequest> request) { HttpWorker::Instance().Submit(std::move(request)); }
void Wake() { HttpWorker::Instance().Wake(); }
void Shutdown() { HttpWorker::Instance().Shutdown(); }
}  // namespace http

}  // namespace qv

