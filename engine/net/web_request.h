#pragma once
// HTTP requests (GET, form POST) and local file reads, run on one worker thread.
//
//   auto req = WebRequest::Post(url, {{"clientId", id}, {"nickname", name}});
//   req->Send();
//   co_await req;                       // or poll req->isDone() each frame
//   if (!req->error().empty()) ...      // transport failure
//   else if (req->responseCode() == 200) Parse(req->text());
//
// The caller may drop its pointer at any time; the worker keeps the request
// alive until the transfer has ended.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace qv {

class HttpWorker;

class WebRequest : public std::enable_shared_from_this<WebRequest> {
 public:
  /// Form fields in the order they are sent.
  using Form = std::vector<std::pair<std::string, std::string>>;
  enum class Method { Get, Post };

  /// A GET of an http(s) address, or a read of a local file for a `file://` address.
  static std::shared_ptr<WebRequest> Get(std::string url);
  /// A POST whose body is `form` as application/x-www-form-urlencoded, in the given order.
  static std::shared_ptr<WebRequest> Post(std::string url, Form form);

  /// Defaults for requests created afterwards (seconds; 0 = no limit).
  static void SetDefaultTimeouts(double connectSeconds, double totalSeconds);
  static double DefaultConnectTimeout();
  static double DefaultTimeout();

  /// Per-request limits; only effective before Send(). Timeouts are clamped to a day.
  void SetConnectTimeout(double seconds);
  void SetTimeout(double seconds);

  /// Largest reply body kept; a longer one ends the transfer with an error (4 MiB unless
  /// changed). The default applies to requests created afterwards.
  static constexpr size_t kDefaultMaxBodyBytes = size_t(4) << 20;
  static void SetDefaultMaxBodyBytes(size_t bytes);
  static size_t DefaultMaxBodyBytes();
  void SetMaxBodyBytes(size_t bytes);

  /// Starts the transfer on the worker thread. A second call does nothing.
  void Send();
  /// Ends the transfer as soon as possible; it then reads as done with an error.
  void Abort();

  /// True once the transfer has ended, successfully or not.
  bool isDone() const { return done.load(std::memory_order_acquire); }
  /// Same as isDone(); lets routines `co_await` the request.
  bool IsDone() const { return isDone(); }

  /// Transfer error text; empty on success. An HTTP error status is not a
  /// transfer error: look at responseCode(). A reply cut off inside its headers or
  /// before the length they promise, or over the body limit, is one (and has no body).
  /// Empty until done.
  const std::string& error() const;
  /// HTTP status (200 for a file that was read, 0 when nothing answered).
  long responseCode() const { return isDone() ? code : 0; }
  /// The response body (empty until done).
  const std::string& text() const;
  std::span<const std::uint8_t> data() const;

  const std::string& url() const { return address; }
  Method method() const { return verb; }

  /// Ends every outstanding request with an error and joins the worker.
  /// A later Send() starts a new worker.
  static void Shutdown();

  WebRequest(const WebRequest&) = delete;
  WebRequest& operator=(const WebRequest&) = delete;

 private:
  friend class HttpWorker;
  WebRequest(std::string url, Method method, Form form);

  /// Publishes the result. Called exactly once, by whoever ends the request.
  void Finish(std::string errorText, long responseCode, std::string body);

  const std::string address;
  const Method verb;
  const Form fields;
  // Written by the owner before Send() only; the worker reads them after.
  double connectTimeout;
  double timeout;
  size_t maxBodyBytes;

  std::atomic<bool> sent{false};
  std::atomic<bool> abortRequested{false};

  // Result fields: the worker writes them before it sets `done` (release), and
  // the accessors read them only after seeing `done` (acquire), so they need
  // no lock of their own.
  std::string errorText;
  long code = 0;
  std::string body;
  std::atomic<bool> done{false};
};

}  // namespace qv
