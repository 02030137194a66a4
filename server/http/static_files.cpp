/*
 * Turns a request path into a file ready to send. Find answers from what it resolved within the
 * last second or calls Resolve, which vets the path, keeps it below the root and picks a
 * compressed copy; Load then supplies the bytes from the cache or the disk. One mutex guards both
 * tables and the byte count but is not held during file access, so two threads may read the same
 * file at once and the later one's entry stays. The free functions read names and header values
 * and keep no state.
 */
#include "server/http/static_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "server/http/http_text.h"

namespace qv::server {
namespace {

// Measured on the path as sent, before decoding.
constexpr std::size_t kMaxPath = 1024;
// Files above this are read per request rather than kept.
constexpr std::uint64_t kMaxCachedFile = 64ull << 20;
constexpr std::size_t kMaxCachedBytes = 256ull << 20;

std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

std::string_view Trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// realpath also fails when the path does not exist, so nullopt covers a missing file too.
std::optional<std::string> RealPath(const std::string& path) {
  char resolved[PATH_MAX];
  if (!::realpath(path.c_str(), resolved)) return std::nullopt;
  return std::string(resolved);
}

// The decoded path below the root, or nullopt when any part of it may not be served.
std::optional<std::string> SafeRelative(std::string_view raw) {
  if (raw.size() > kMaxPath) return std::nullopt;
  // An encoded slash or backslash would hide a separator from the checks below.
  std::string lower = Lower(raw);
  // This has to look at the raw text: once decoded, an encoded slash is no different from a real
  // one. The lower-cased copy catches "%2F" as well as "%2f".
  if (lower.find("%2f") != std::string::npos || lower.find("%5c") != std::string::npos) return std::nullopt;
  // A '+' stays a plus in a path. Decoding happens once, so "%252e" becomes the literal text
  // "%2e".
  auto decoded = PercentDecode(raw, false);
  if (!decoded) return std::nullopt;
  std::string path = *decoded;
  // "" becomes "index.html" and "a/" becomes "a/index.html". A folder named without its slash gets
  // no index, and Load turns it down as not a regular file.
  if (path.empty() || path.back() == '/') path += "index.html";
  std::string_view rest = path;
  while (true) {
    std::size_t slash = rest.find('/');
    std::string_view segment = rest.substr(0, slash);
    // Empty segments, ".", ".." and every dotfile alike.
    if (segment.empty() || segment.front() == '.') return std::nullopt;
    // Unsigned, so that UTF-8 bytes above 0x7f do not turn negative and count as control
    // characters. A zero byte is refused here; it would cut the path short at c_str().
    for (unsigned char c : segment)
      if (c < 0x20 || c == 0x7f || c == '\\') return std::nullopt;
    if (slash == std::string_view::npos) break;
    rest.remove_prefix(slash + 1);
  }
  return path;
}

std::string Hex(std::uint64_t v) {
  char text[24];
  std::snprintf(text, sizeof text, "%llx", static_cast<unsigned long long>(v));
  return text;
}

}  // namespace

std::string_view MimeTypeFor(std::string_view name) {
  static constexpr std::pair<std::string_view, std::string_view> kTypes[] = {
      {"html", "text/html; charset=utf-8"},
      {"js", "text/javascript; charset=utf-8"},
      {"mjs", "text/javascript; charset=utf-8"},
      {"css", "text/css; charset=utf-8"},
      {"json", "application/json"},
      {"map", "application/json"},
      {"webmanifest", "application/manifest+json"},
      {"wasm", "application/wasm"},
      {"data", "application/octet-stream"},
      {"png", "image/png"},
      {"jpg", "image/jpeg"},
      {"jpeg", "image/jpeg"},
      {"gif", "image/gif"},
      {"webp", "image/webp"},
      {"svg", "image/svg+xml"},
      {"ico", "image/x-icon"},
      {"ttf", "font/ttf"},
      {"otf", "font/otf"},
      {"woff", "font/woff"},
      {"woff2", "font/woff2"},
      {"txt", "text/plain; charset=utf-8"},
      {"mp3", "audio/mpeg"},
      {"ogg", "audio/ogg"},
      {"wav", "audio/wav"},
  };
  std::size_t dot = name.rfind('.');
  if (dot != std::string_view::npos) {
    std::string ext = Lower(name.substr(dot + 1));
    for (const auto& [e, type] : kTypes)
      if (e == ext) return type;
  }
  return "application/octet-stream";
}

// Splits the last path part at '.', '-' and '_' and looks for eight or more lower-case hex
// characters. In "game.3f9a2c1b.wasm" the second token qualifies.
bool IsContentHashed(std::string_view name) {
  std::size_t slash = name.rfind('/');
  if (slash != std::string_view::npos) name.remove_prefix(slash + 1);
  std::size_t start = 0;
  // Runs one step past the end so that the last token is closed as well; the size test comes first
  // to keep the index in range.
  for (std::size_t i = 0; i <= name.size(); ++i) {
    if (i < name.size() && name[i] != '.' && name[i] != '-' && name[i] != '_') continue;
    std::string_view token = name.substr(start, i - start);
    // At least one digit is required, so a word that happens to use only a-f, such as "deadbeef",
    // is not taken for a hash.
    bool hex = token.size() >= 8, digit = false;
    for (char c : token) {
      hex = hex && ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'));
      digit |= c >= '0' && c <= '9';
    }
    // The last token is the extension, never the hash.
    if (hex && digit && i < name.size()) return true;
    start = i + 1;
  }
  return false;
}

// The first item that names the coding, or "*", decides. With "gzip;q=0, *" gzip is refused and br
// accepted. `coding` must be given in lower case.
bool AcceptsEncoding(std::string_view acceptEncoding, std::string_view coding) {
  while (!acceptEncoding.empty()) {
    std::size_t comma = acceptEncoding.find(',');
    std::string_view item = acceptEncoding.substr(0, comma);
    // npos + 1 would wrap to 0 and remove nothing, leaving the loop without an end, so the last
    // item is handled apart.
    acceptEncoding.remove_prefix(comma == std::string_view::npos ? acceptEncoding.size() : comma + 1);
    std::size_t semi = item.find(';');
    std::string name = Lower(Trim(item.substr(0, semi)));
    if (name != coding && name != "*") continue;
    if (semi == std::string_view::npos) return true;
    std::string params = Lower(item.substr(semi + 1));
    std::size_t q = params.find("q=");
    if (q == std::string::npos) return true;
    return std::strtod(params.c_str() + q + 2, nullptr) > 0;
  }
  return false;
}

// Splitting at commas suits the tags Resolve makes, which hold only hex digits, hyphens and a
// coding name.
bool EtagMatches(std::string_view ifNoneMatch, std::string_view etag) {
  if (Trim(ifNoneMatch) == "*") return true;
  auto opaque = [](std::string_view tag) {
    tag = Trim(tag);
    if (tag.starts_with("W/")) tag.remove_prefix(2);
    return tag;
  };
  while (!ifNoneMatch.empty()) {
    std::size_t comma = ifNoneMatch.find(',');
    if (opaque(ifNoneMatch.substr(0, comma)) == opaque(etag)) return true;
    ifNoneMatch.remove_prefix(comma == std::string_view::npos ? ifNoneMatch.size() : comma + 1);
  }
  return false;
}

bool StaticFiles::Present() const {
  struct stat st {};
  return !root.empty() && ::stat(root.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::shared_ptr<const std::string> StaticFiles::Load(const std::string& real, Cached& meta) {
  // `real` has its links resolved already, so a symlink found as the last part now was put there
  // since; the open then fails.
  int fd = ::open(real.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return nullptr;
  struct stat st {};
  // Asking the descriptor rather than the name describes the very file that will be read, even if
  // the name is replaced meanwhile.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return nullptr;
  }
  meta.device = st.st_dev;
  meta.inode = st.st_ino;
  meta.size = static_cast<std::uint64_t>(st.st_size);
  meta.mtimeNs = std::int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  {
    std::lock_guard lock(mutex);
    auto it = cache.find(real);
    if (it != cache.end() && it->second.device == meta.device && it->second.inode == meta.inode &&
        it->second.size == meta.size && it->second.mtimeNs == meta.mtimeNs) {
      ::close(fd);
      // Bodies are shared and never changed once stored, so a reply keeps its bytes when the cache
      // is cleared.
      return it->second.body;
    }
  }
  auto body = std::make_shared<std::string>();
  body->resize(meta.size);
  std::size_t got = 0;
  while (got < body->size()) {
    ssize_t n = ::read(fd, body->data() + got, body->size() - got);
    if (n < 0 && errno == EINTR) continue;
    // Zero means the file is now shorter than fstat said; `got` then differs from the size and the
    // body is not kept.
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  ::close(fd);
  // A file that changed while it was read is served as read, and not kept.
  body->resize(got);
  if (got != meta.size || meta.size > kMaxCachedFile) return body;
  meta.body = body;
  std::lock_guard lock(mutex);
  // A new path gets an empty slot with nothing to subtract; a changed file's old size comes off
  // before the new one is counted.
  auto& slot = cache[real];
  cachedBytes -= slot.body ? slot.body->size() : 0;
  // Everything goes at once instead of the oldest first. With 250 MiB kept, a 10 MiB file empties
  // the cache and leaves the count at 10 MiB. clear() also invalidates `slot`, which is why the
  // entry is looked up again below.
  if (cachedBytes + got > kMaxCachedBytes) {
    cache.clear();
    cachedBytes = 0;
  }
  cache[real] = meta;
  cachedBytes += got;
  return body;
}

std::optional<StaticFile> StaticFiles::Find(std::string_view path, std::string_view acceptEncoding) {
  if (root.empty()) return std::nullopt;
  // Only the two yes-or-no answers join the path, so differently worded headers with the same
  // effect share an entry: "app.js" with br alone gives "app.jsb-".
  std::string key(path);
  key += AcceptsEncoding(acceptEncoding, "br") ? 'b' : '-';
  key += AcceptsEncoding(acceptEncoding, "gzip") ? 'g' : '-';
  auto now = std::chrono::steady_clock::now();
  {
    std::lock_guard lock(mutex);
    if (auto it = recent.find(key); it != recent.end() && now - it->second.at < std::chrono::seconds(1))
      return it->second.file;
  }
  // Must run unlocked, because Load takes the same non-recursive mutex. Misses are remembered too,
  // so a new file can take up to a second to appear.
  auto file = Resolve(path, acceptEncoding);
  std::lock_guard lock(mutex);
  // Entries are not removed as they age, so this bounds the table. Emptying it costs only new
  // look-ups, as the bodies stay in `cache`.
  if (recent.size() >= 4096) recent.clear();
  recent[key] = Recent{now, file};
  return file;
}

std::optional<StaticFile> StaticFiles::Resolve(std::string_view path, std::string_view acceptEncoding) {
  auto relative = SafeRelative(path);
  if (!relative) return std::nullopt;
  // Resolved on each call, so a root put in place or relinked later is picked up.
  auto base = RealPath(root);
  if (!base) return std::nullopt;
  // Resolved, a file (or a symlink to one) must still be below the root.
  auto inside = [&](const std::string& candidate) -> std::optional<std::string> {
    auto real = RealPath(*base + "/" + candidate);
    // The added slash keeps "/srv/play2/x" from passing as part of "/srv/play".
    if (!real || !real->starts_with(*base + "/")) return std::nullopt;
    return real;
  };
  // The plain file must exist even if a compressed copy is sent in the end.
  auto plain = inside(*relative);
  if (!plain) return std::nullopt;

  StaticFile file;
  file.contentType = std::string(MimeTypeFor(*relative));
  // A hashed name may be kept for a year; any other may be stored but has to be revalidated by its
  // ETag.
  file.cacheControl = IsContentHashed(*relative) ? "public, max-age=31536000, immutable" : "no-cache";
  Cached meta;
  // br comes first and so wins when both are accepted. The loop goes on after a choice because
  // `varies` depends on a copy existing, not on this client taking it.
  for (auto [suffix, coding] : {std::pair{".br", "br"}, std::pair{".gz", "gzip"}}) {
    auto copy = inside(*relative + suffix);
    if (!copy) continue;
    file.varies = true;
    if (!file.body && AcceptsEncoding(acceptEncoding, coding)) {
      if (auto body = Load(*copy, meta)) {
        file.body = std::move(body);
        file.contentEncoding = coding;
      }
    }
  }
  if (!file.body) file.body = Load(*plain, meta);
  if (!file.body) return std::nullopt;
  // No Load follows a successful one, so `meta` describes the chosen body. Size 4096 and time 255
  // with gzip give "1000-ff-gzip" in quotes.
  file.etag = "\"" + Hex(meta.size) + "-" + Hex(static_cast<std::uint64_t>(meta.mtimeNs)) +
              (file.contentEncoding.empty() ? "" : "-" + file.contentEncoding) + "\"";
  return file;
}

}  // namespace qv::server
