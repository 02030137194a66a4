/*
 * Holds the request object's state and its local file reading, while the network transfer itself
 * is left to a backend reached through http::Submit, Wake and Shutdown. A request copies the
 * process-wide default limits when it is created, can be adjusted until it is sent, and is then
 * handed over by Send. The backend, or Abort for a request never sent, calls Finish, which stores
 * the result and then sets the done flag. Until that flag is seen the result accessors return
 * empty values.
 */
#include "engine/net/web_request.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string_view>

#include "engine/core/log.h"
#include "engine/net/http_backend.h"

namespace qv {
namespace {

// Atomic because requests may be created on one thread while another changes the defaults. Each
// request copies the values, so a change leaves existing requests alone.
std::atomic<double> gDefaultConnectTimeout{10.0};
std::atomic<double> gDefaultTimeout{30.0};
std::atomic<size_t> gDefaultMaxBodyBytes{WebRequest::kDefaultMaxBodyBytes};

// Gives -1 for a character that is no hex digit, so test the result before combining digits.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Addresses are often built as "file://" + path without escaping, so a '%'
// that does not start a valid escape is kept as it is.
std::string PercentDecode(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    // Both digits must lie inside the string: "%20" becomes 2 * 16 + 0 = 32, a space, while "%2"
    // at the end or "%zz" passes through unchanged.
    if (s[i] == '%' && i + 2 < s.size() && HexValue(s[i + 1]) >= 0 && HexValue(s[i + 2]) >= 0) {
      out.push_back(static_cast<char>(HexValue(s[i + 1]) * 16 + HexValue(s[i + 2])));
      i += 2;
    } else {
      out.push_back(s[i]);
    }
  }
  return out;
}

}  // namespace

namespace http {

// Limits beyond a day are no limits worth the name, and clamping first keeps the conversion
// below from overflowing (a float-to-integer overflow is undefined).
constexpr double kMaxSeconds = 24 * 60 * 60;

double ClampSeconds(double seconds) {
  // Written as a negated comparison because every comparison with NaN is false. Zero and negative
  // values also give 0, which stands for no limit.
  if (!(seconds > 0)) return 0;  // NaN too
  return seconds < kMaxSeconds ? seconds : kMaxSeconds;
}

// The fraction of a millisecond is cut off, so 2.5 gives 2500. The largest result, 86400000, fits
// even a 32-bit long.
long ToMilliseconds(double seconds) { return static_cast<long>(ClampSeconds(seconds) * 1000); }

bool IsFileUrl(std::string_view url) {
  constexpr std::string_view kScheme = "file://";
  if (url.size() < kScheme.size()) return false;
  for (size_t i = 0; i < kScheme.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(url[i])) != kScheme[i]) return false;
  return true;
}

// The address must have passed IsFileUrl first: substr throws if it is shorter than 7 characters.
// On failure the result carries an error and no bytes.
FileResult ReadLocalFile(std::string_view url) {
  std::string_view rest = url.substr(7);  // after "file://"
  // "file:///p" and "file://localhost/p" name the local "/p"; other hosts are not ours.
  if (rest.rfind("localhost/", 0) == 0) rest.remove_prefix(9);
  if (rest.empty() || rest.front() != '/')
    return {"Cannot read " + std::string(url) + ": not a local file address", {}};
  // Decoded only after the host check, so an escaped slash cannot stand in for the one that must
  // begin the path.
  std::string path = PercentDecode(rest);
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return {"Cannot read file " + path + ": " + std::strerror(errno), {}};
  FileResult result;
  char chunk[64 * 1024];
  size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) result.bytes.append(chunk, n);
  // fread returns 0 both at the end of the file and on an error. Bytes read before an error are
  // dropped, so a partial file never looks like a result.
  if (std::ferror(f)) {
    result.error = "Cannot read file " + path + ": " + std::strerror(errno);
    result.bytes.clear();
  }
  std::fclose(f);
  return result;
}

}  // namespace http

using http::ClampSeconds;

// ---- WebRequest ---------------------------------------------------------------

WebRequest::WebRequest(std::string url, Method method, Form form)
    : address(std::move(url)),
      verb(method),
      fields(std::move(form)),
      connectTimeout(gDefaultConnectTimeout.load()),
      timeout(gDefaultTimeout.load()),
      maxBodyBytes(gDefaultMaxBodyBytes.load()) {}

std::shared_ptr<WebRequest> WebRequest::Get(std::string url) {
  // The constructor is private, so make_shared cannot reach it. The shared_ptr must exist before
  // Send, which calls shared_from_this.
  return std::shared_ptr<WebRequest>(new WebRequest(std::move(url), Method::Get, {}));
}

std::shared_ptr<WebRequest> WebRequest::Post(std::string url, Form form) {
  return std::shared_ptr<WebRequest>(new WebRequest(std::move(url), Method::Post, std::move(form)));
}

void WebRequest::SetDefaultTimeouts(double connectSeconds, double totalSeconds) {
  gDefaultConnectTimeout = ClampSeconds(connectSeconds);
  gDefaultTimeout = ClampSeconds(totalSeconds);
}

// Unlike the timeouts, 0 here does not mean unlimited: the backends compare sizes against it, so
// any non-empty reply would be too large.
void WebRequest::SetDefaultMaxBodyBytes(size_t bytes) { gDefaultMaxBodyBytes = bytes; }
size_t WebRequest::DefaultMaxBodyBytes() { return gDefaultMaxBodyBytes; }

void WebRequest::SetMaxBodyBytes(size_t bytes) {
  // Once sent, the backend may be reading this plain field on another thread, so a late write
  // would be a data race.
  if (sent) {
    QV_LOG_WARN("body limit set after Send on " << address << "; ignored");
    return;
  }
  maxBodyBytes = bytes;
}
double WebRequest::DefaultConnectTimeout() { return gDefaultConnectTimeout; }
double WebRequest::DefaultTimeout() { return gDefaultTimeout; }

void WebRequest::SetConnectTimeout(double seconds) {
  if (sent) {
    QV_LOG_WARN("connect timeout set after Send on " << address << "; ignored");
    return;
  }
  connectTimeout = ClampSeconds(seconds);
}

void WebRequest::SetTimeout(double seconds) {
  if (sent) {
    QV_LOG_WARN("timeout set after Send on " << address << "; ignored");
    return;
  }
  timeout = ClampSeconds(seconds);
}

void WebRequest::Send() {
  // The exchange lets exactly one caller through, whether Send or Abort. A request aborted before
  // it was sent therefore stays ended if Send is called later.
  if (sent.exchange(true)) return;
  // The worker needs its own reference: the caller may drop theirs at once.
  http::Submit(shared_from_this());
}

void WebRequest::Abort() {
  // Set before `sent` is examined, so if a Send on another thread wins the exchange, the backend
  // still finds the flag when it takes up the request.
  abortRequested = true;
  // Never sent: nobody else will finish it, so it ends here.
  if (!sent.exchange(true)) {
    Finish(http::kAborted, 0, {});
    return;
  }
  http::Wake();
}

// Returns a reference, to a shared empty string before the end and to the request's own text
// afterwards, so keep the request alive while using it.
const std::string& WebRequest::error() const {
  static const std::string kEmpty;
  return isDone() ? errorText : kEmpty;
}

const std::string& WebRequest::text() const {
  static const std::string kEmpty;
  return isDone() ? body : kEmpty;
}

std::span<const std::uint8_t> WebRequest::data() const {
  // Going through text() applies the same done check. The span points into the request's body and
  // copies nothing.
  const std::string& bytes = text();
  return {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()};
}

// A second call would rewrite strings that readers may already hold references to, since they stop
// checking once `done` is set.
void WebRequest::Finish(std::string error, long responseCode, std::string bytes) {
  errorText = std::move(error);
  code = responseCode;
  body = std::move(bytes);
  done.store(true, std::memory_order_release);
}

// Requests still outstanding are finished with an error, so code polling isDone() is not left
// waiting.
void WebRequest::Shutdown() { http::Shutdown(); }

}  // namespace qv
