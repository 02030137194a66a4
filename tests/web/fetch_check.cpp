// WebRequest's fetch backend in a real page: the browser test asks it for
// transfers (qv_fetch_start) and reads their outcomes (qv_fetch_result), so that the
// same cases as the curl backend's are checked against what a browser does.
#include <emscripten/emscripten.h>

#include <map>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/net/web_request.h"

namespace {

std::map<int, std::shared_ptr<qv::WebRequest>> gRequests;
int gNext = 0;
std::string gReply;

}  // namespace

// `spec`: {"method": "GET"|"POST", "url", "form": [[name, value]…], "timeout",
// "connectTimeout", "maxBody", "abort"} (all but url optional).
extern "C" EMSCRIPTEN_KEEPALIVE int qv_fetch_start(const char* spec) {
  nlohmann::json j = nlohmann::json::parse(spec);
  std::shared_ptr<qv::WebRequest> req;
  std::string url = j.at("url");
  if (j.value("method", "GET") == "POST") {
    qv::WebRequest::Form form;
    for (const auto& f : j.value("form", nlohmann::json::array())) form.emplace_back(f.at(0), f.at(1));
    req = qv::WebRequest::Post(url, std::move(form));
  } else {
    req = qv::WebRequest::Get(url);
  }
  if (j.contains("timeout")) req->SetTimeout(j["timeout"].get<double>());
  if (j.contains("connectTimeout")) req->SetConnectTimeout(j["connectTimeout"].get<double>());
  if (j.contains("maxBody")) req->SetMaxBodyBytes(j["maxBody"].get<size_t>());
  req->Send();
  if (j.value("abort", false)) req->Abort();
  gRequests[++gNext] = req;
  return gNext;
}

// The outcome as {"done", "error", "status", "body"}; the body is kept as bytes read
// as UTF-8 (the cases send text).
extern "C" EMSCRIPTEN_KEEPALIVE const char* qv_fetch_result(int id) {
  nlohmann::json j = {{"done", false}};
  if (auto it = gRequests.find(id); it != gRequests.end() && it->second->isDone()) {
    const qv::WebRequest& r = *it->second;
    j = {{"done", true}, {"error", r.error()}, {"status", r.responseCode()}, {"body", r.text()}};
  }
  gReply = j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  return gReply.c_str();
}

// Every transfer still running ends with an error, as at the game's exit.
extern "C" EMSCRIPTEN_KEEPALIVE void qv_fetch_shutdown() { qv::WebRequest::Shutdown(); }

// The runtime outlives main (no EXIT_RUNTIME), for the page's calls.
int main() { return 0; }
