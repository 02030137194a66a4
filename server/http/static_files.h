#pragma once
// The web build's folder, served under /play/: only regular files below the
// root, never a dotfile, a name with an encoded slash or a symlink that leads
// out; the precompressed .br or .gz copy when the client takes it; ETags for
// revalidation. Files are read once and kept while their size and time stamp
// stay the same; what a path resolved to is reused for a second, so a busy
// page costs a look-up rather than a walk of the file system per request.

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace qv::server {

struct StaticFile {
  std::shared_ptr<const std::string> body;
  std::string contentType;
  std::string contentEncoding;  // "br", "gzip" or empty
  std::string etag;             // quoted, as sent
  std::string cacheControl;
  bool varies = false;          // a compressed copy exists: the reply depends on Accept-Encoding
};

class StaticFiles {
 public:
  /// `root` empty: nothing is served.
  explicit StaticFiles(std::string root) : root(std::move(root)) {}

  const std::string& Root() const { return root; }
  /// Whether the root is a folder now (it may be put in place after start).
  bool Present() const;

  /// The file for `path` (the part of the request path after /play/, still
  /// percent-encoded); nullopt when there is none or it may not be served.
  std::optional<StaticFile> Find(std::string_view path, std::string_view acceptEncoding);

 private:
  struct Cached {
    std::uint64_t device = 0, inode = 0, size = 0;
    std::int64_t mtimeNs = 0;
    std::shared_ptr<const std::string> body;
  };
  /// The bytes of `real` (a resolved path) if it is a regular file; the key fields set.
  std::shared_ptr<const std::string> Load(const std::string& real, Cached& meta);

  std::optional<StaticFile> Resolve(std::string_view path, std::string_view acceptEncoding);

  struct Recent {
    std::chrono::steady_clock::time_point at;
    std::optional<StaticFile> file;
  };

  const std::string root;
  std::mutex mutex;  // sessions on every network thread share the cache
  std::unordered_map<std::string, Cached> cache;
  std::unordered_map<std::string, Recent> recent;  // by path and the encodings taken
  std::size_t cachedBytes = 0;
};

/// The MIME type for a file name, by its extension.
std::string_view MimeTypeFor(std::string_view name);
/// Whether a file name carries a content hash ("game.3f9a2c1b.wasm"), so it never changes.
bool IsContentHashed(std::string_view name);
/// Whether an Accept-Encoding value accepts `coding` (a q of 0 refuses it).
bool AcceptsEncoding(std::string_view acceptEncoding, std::string_view coding);
/// Whether an If-None-Match value matches `etag` (weak comparison, as for GET).
bool EtagMatches(std::string_view ifNoneMatch, std::string_view etag);

}  // namespace qv::server
