#pragma once
// The transfer backend behind WebRequest, chosen at build time: libcurl on a worker
// thread natively (web_request_curl.cpp), the browser's fetch on the web
// (web/web_request_fetch.cpp). A backend's class that ends requests is named
// HttpWorker: WebRequest lets it at the request's fields.

#include <memory>
#include <string>
#include <string_view>

namespace qv {

class WebRequest;

namespace http {

inline constexpr const char* kAborted = "Request aborted";

/// Starts `request`'s transfer; the backend keeps it alive until it has ended.
void Submit(std::shared_ptr<WebRequest> request);
/// An abort was asked for: end aborted transfers soon.
void Wake();
/// Ends every transfer in flight with an error.
void Shutdown();

double ClampSeconds(double seconds);
long ToMilliseconds(double seconds);
bool IsFileUrl(std::string_view url);

struct FileResult {
  std::string error;
  std::string bytes;
};
/// Reads the local file a `file://` address names.
FileResult ReadLocalFile(std::string_view url);

}  // namespace http
}  // namespace qv
