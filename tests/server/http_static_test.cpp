// The web build served under /play/: types, the precompressed copies, ETags,
// HEAD, the folder's walls and a server without a build.

#include <sys/stat.h>

#include <fstream>

#include "server/http/static_files.h"
#include "tests/server/http_test_support.h"

namespace qv::server::testing {
namespace {

namespace fs = std::filesystem;

// Builds a small site on disk for each test. The web root is its play folder, and secret.txt lies
// beside that folder, so a request that climbs out has something real to find.
class HttpStaticTest : public HttpServiceTest {
 protected:
  void SetUp() override {
    // The counter is read here before StartService raises it, so process id and counter together
    // name one test's folder. Removing it first clears what an earlier process with the same id
    // may have left.
    site = fs::temp_directory_path() / ("qv_play_" + std::to_string(::getpid()) + "_" + std::to_string(counter));
    fs::remove_all(site);
    fs::create_directories(site / "play" / "assets");
    Write("play/index.html", "<!DOCTYPE html><title>Quivra</title>");
    Write("play/quivra.js", "console.log(1)");
    // The length is given because the bytes start with a zero; without it the string would end
    // there and be empty.
    Write("play/quivra.wasm", std::string("\0asm\1\0\0\0", 8));
    Write("play/quivra.data", std::string(100000, 'd'));
    // The copies are not real compressed data. Their texts differ from the original so that a test
    // can tell which file was sent.
    Write("play/quivra.data.gz", "gzip bytes");
    Write("play/quivra.data.br", "brotli bytes");
    Write("play/quivra.3f9a2c1b.js", "hashed");
    Write("play/manifest.webmanifest", "{}");
    Write("play/sw.js", "self.addEventListener('fetch', () => {});");
    Write("play/assets/font.woff2", "font");
    Write("play/assets/icon.png", "png");
    Write("play/.secret", "dotfile");
    Write("secret.txt", "outside");
    // One link leads out of the web root and must be refused, the next stays inside and must be
    // served.
    fs::create_symlink(site / "secret.txt", site / "play" / "out.txt");
    fs::create_symlink(site / "play" / "quivra.js", site / "play" / "in.js");
    HttpConfig config;
    config.webRoot = (site / "play").string();
    StartService(config);
  }
  // The service is stopped first, so nothing reads the folder while it is deleted. The error code
  // keeps a failed removal from throwing.
  void TearDown() override {
    HttpServiceTest::TearDown();
    std::error_code ignored;
    fs::remove_all(site, ignored);
  }
  // The name is relative to the site, not to the web root, and its folder must exist. The stream
  // closes at the end of the statement, so the bytes are written out before the next request.
  void Write(const std::string& name, const std::string& bytes) {
    std::ofstream(site / name, std::ios::binary) << bytes;
  }

  // Opens a new connection for each call, and unlike Get it lets a test choose the method and add
  // header fields.
  Reply Fetch(http::verb method, const std::string& target,
              std::initializer_list<std::pair<http::field, std::string>> fields = {}) {
    return Client(port).Send(method, target, {}, {}, fields);
  }

  fs::path site;
};

TEST_F(HttpStaticTest, FilesGoOutWithTheirTypesAndCaching) {
  struct Case {
    const char* path;
    const char* type;
    const char* cache;
  };
  // Of these names only the one with a hash may be kept for a year, since new content would get a
  // new name. The others are checked with the server before each reuse.
  const Case cases[] = {
      {"/play/", "text/html; charset=utf-8", "no-cache"},
      {"/play/index.html", "text/html; charset=utf-8", "no-cache"},
      {"/play/quivra.js", "text/javascript; charset=utf-8", "no-cache"},
      {"/play/quivra.wasm", "application/wasm", "no-cache"},
      {"/play/quivra.3f9a2c1b.js", "text/javascript; charset=utf-8", "public, max-age=31536000, immutable"},
      {"/play/manifest.webmanifest", "application/manifest+json", "no-cache"},
      // The offline worker: a browser must see a new build's at once.
      {"/play/sw.js", "text/javascript; charset=utf-8", "no-cache"},
      {"/play/assets/font.woff2", "font/woff2", "no-cache"},
      {"/play/assets/icon.png", "image/png", "no-cache"},
      {"/play/in.js", "text/javascript; charset=utf-8", "no-cache"},  // a link that stays inside
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    Reply r = Get(c.path);
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.headers[http::field::content_type], c.type);
    EXPECT_EQ(r.headers[http::field::cache_control], c.cache);
    EXPECT_EQ(r.headers[http::field::content_length], std::to_string(r.body.size()));
    std::string policy(r.headers["Content-Security-Policy"]);
    EXPECT_NE(policy.find("script-src 'self' 'wasm-unsafe-eval'"), std::string::npos) << policy;
    // The first "unsafe-eval'" must be the tail of "wasm-unsafe-eval'", five characters after its
    // start because "wasm-" is five long. A plain 'unsafe-eval' ahead of it would move the first
    // match and fail.
    EXPECT_EQ(policy.find("unsafe-eval'") , policy.find("wasm-unsafe-eval'") + 5) << "only wasm may be compiled";
  }
  EXPECT_EQ(Get("/play/quivra.wasm").body, std::string("\0asm\1\0\0\0", 8));
  // /play without its slash moves to the folder, keeping the query.
  Reply moved = Get("/play?from=share&ref=123456");
  // The page's relative links need the slash: from /play a browser would look for quivra.js in the
  // root.
  EXPECT_EQ(moved.status, 301);
  EXPECT_EQ(moved.headers[http::field::location], "/play/?from=share&ref=123456");
  EXPECT_EQ(Get("/play/?from=share&ref=123456").status, 200);
}

TEST_F(HttpStaticTest, ThePrecompressedCopyGoesToClientsThatTakeIt) {
  struct Case {
    const char* accept;
    const char* encoding;
    const char* body;
  };
  // Brotli is preferred when the client takes both, and q=0 refuses an encoding: "br;q=0, gzip"
  // falls back to gzip. A null body stands for the 100000 uncompressed bytes.
  const Case cases[] = {
      {"", "", nullptr},
      {"gzip, deflate", "gzip", "gzip bytes"},
      {"gzip, deflate, br", "br", "brotli bytes"},
      {"br;q=0, gzip", "gzip", "gzip bytes"},
      {"br;q=0, gzip;q=0", "", nullptr},
      {"identity", "", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.accept);
    Reply r = Fetch(http::verb::get, "/play/quivra.data", {{http::field::accept_encoding, c.accept}});
    EXPECT_EQ(r.status, 200);
    // A header that is absent reads as empty, so "" here means that no Content-Encoding was sent.
    EXPECT_EQ(r.headers[http::field::content_encoding], c.encoding);
    // The uncompressed reply needs this too, or a cache could give it to a client that takes the
    // smaller copy.
    EXPECT_EQ(r.headers[http::field::vary], "Accept-Encoding");
    EXPECT_EQ(r.headers[http::field::content_type], "application/octet-stream");
    EXPECT_EQ(r.body, c.body ? c.body : std::string(100000, 'd'));
    // The loading bar reads the package's length.
    EXPECT_EQ(r.headers[http::field::content_length], std::to_string(r.body.size()));
  }
  // A file without copies does not vary.
  EXPECT_EQ(Fetch(http::verb::get, "/play/quivra.js", {{http::field::accept_encoding, "br"}}).headers.count(http::field::vary), 0u);
}

TEST_F(HttpStaticTest, AnEtagThatStillMatchesGets304AndHeadGetsNoBody) {
  Reply first = Get("/play/quivra.js");
  std::string etag(first.headers[http::field::etag]);
  // Stops here if there is no tag, as the conditional requests below would prove nothing.
  ASSERT_FALSE(etag.empty());
  Reply again = Fetch(http::verb::get, "/play/quivra.js", {{http::field::if_none_match, etag}});
  EXPECT_EQ(again.status, 304);
  EXPECT_TRUE(again.body.empty());
  EXPECT_EQ(again.headers[http::field::etag], etag);
  // The header may list several tags, and one marked weak with W/ still matches.
  EXPECT_EQ(Fetch(http::verb::get, "/play/quivra.js", {{http::field::if_none_match, "\"x\", W/" + etag}}).status, 304);
  // Each encoding has its own tag.
  Reply br = Fetch(http::verb::get, "/play/quivra.data", {{http::field::accept_encoding, "br"}});
  Reply plain = Get("/play/quivra.data");
  // With a shared tag, a client holding the Brotli bytes would be told that they are still right
  // for a plain request.
  EXPECT_NE(br.headers[http::field::etag], plain.headers[http::field::etag]);
  // A changed file is sent again (within a second: what a path resolved to is kept that long).
  Write("play/quivra.js", "console.log(2)");
  ::utimensat(AT_FDCWD, (site / "play/quivra.js").c_str(), nullptr, 0);
  // Status 0 lets the loop below start. The new text is as long as the old one, so the size alone
  // does not give the change away.
  Reply changed;
  // Asks again with the old tag while the server still answers 304, for at most ten seconds.
  for (auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
       changed.status != 200 && std::chrono::steady_clock::now() < deadline;)
    changed = Fetch(http::verb::get, "/play/quivra.js", {{http::field::if_none_match, etag}});
  EXPECT_EQ(changed.status, 200);
  EXPECT_EQ(changed.body, "console.log(2)");

  Reply head = Fetch(http::verb::head, "/play/quivra.data");
  EXPECT_EQ(head.status, 200);
  EXPECT_TRUE(head.body.empty());
  // HEAD reports the length that a GET without Accept-Encoding would send.
  EXPECT_EQ(head.headers[http::field::content_length], "100000");
  Reply post = Client(port).Post("/play/index.html", "a=1");
  EXPECT_EQ(post.status, 405);
  EXPECT_EQ(post.headers[http::field::allow], "GET, HEAD");
}

TEST_F(HttpStaticTest, NothingOutsideTheFolderOrHiddenInItIsServed) {
  // The attempts cover plain and encoded dots, slashes and backslashes, a doubled slash, a link
  // that leads out, hidden names, an encoded zero byte and folders. The client sends them as
  // written, without resolving the dots.
  const char* attempts[] = {
      "/play/../secret.txt",
      "/play/%2e%2e/secret.txt",
      "/play/%2E%2E%2Fsecret.txt",
      "/play/..%2fsecret.txt",
      "/play/assets%2f..%2f..%2fsecret.txt",
      "/play/..%5csecret.txt",
      "/play/assets/../../secret.txt",
      "/play//etc/passwd",
      "/play/%2fetc/passwd",
      "/play/out.txt",  // a symlink that leads out
      "/play/.secret",
      "/play/assets/.%2e/.secret",
      "/play/%2esecret",
      "/play/index.html%00.png",
      "/play/assets/",  // a folder without an index
      "/play/missing.js",
      "/play/assets",
  };
  for (const char* path : attempts) {
    SCOPED_TRACE(path);
    Reply r = Get(path);
    // A forbidden path gets the same status as a missing one, so the reply does not tell whether
    // the file exists.
    EXPECT_EQ(r.status, 404);
    // "outside" and "dotfile" are the contents of the two hidden files, so finding either would
    // mean that a file leaked into the reply.
    EXPECT_EQ(r.body.find("outside"), std::string::npos);
    EXPECT_EQ(r.body.find("dotfile"), std::string::npos);
  }
}

TEST_F(HttpStaticTest, WithoutAWebBuildThePageSaysHowToGetOne) {
  fs::remove_all(site / "play");  // before any request, so nothing of it is remembered
  Reply r = Get("/play/");
  EXPECT_EQ(r.status, 404);
  EXPECT_EQ(r.headers[http::field::content_type], "text/html; charset=utf-8");
  EXPECT_NE(r.body.find("--web-root DIR"), std::string::npos);
  // A request for a file in the missing build gets the explanation too, not just the folder
  // itself.
  EXPECT_NE(Get("/play/index.html").body.find("not installed"), std::string::npos);
}

// Calls the helper functions directly, so it needs no server. A hash is a part of its own before
// the extension, such as "3f9a2c1b" or "0123abcd".
TEST(StaticFilesText, HashedNamesAndEncodings) {
  EXPECT_TRUE(IsContentHashed("quivra.3f9a2c1b.wasm"));
  EXPECT_TRUE(IsContentHashed("assets/font-0123abcd.woff2"));
  EXPECT_FALSE(IsContentHashed("quivra.wasm"));
  EXPECT_FALSE(IsContentHashed("deadbeefcafe.js"));  // no digit: a word, not a hash
  EXPECT_FALSE(IsContentHashed("index.html"));
  EXPECT_FALSE(IsContentHashed("file.12345678"));  // the extension is no hash
  EXPECT_TRUE(AcceptsEncoding("gzip;q=0.5", "gzip"));
  // The star stands for encodings that the header does not name.
  EXPECT_TRUE(AcceptsEncoding("*", "br"));
  EXPECT_FALSE(AcceptsEncoding("gzip;q=0", "gzip"));
  // The whole name has to match: "xgzip" contains gzip but is another encoding.
  EXPECT_FALSE(AcceptsEncoding("xgzip", "gzip"));
}

}  // namespace
}  // namespace qv::server::testing
