/*
 * Turns the command line into an AppOptions value in one left-to-right pass over argv. An option
 * that takes an argument reads the next element through a local helper, which also advances the
 * loop index so the element is not parsed again. The first bad option ends the pass with nullopt
 * and a message in `error`, so the caller never gets a half-filled result. A single-valued option
 * given twice keeps the later value, while the settings pairs pile up in the order given.
 */
#include "engine/app/app_options.h"

#include <charconv>
#include <cstdlib>
#include <cstring>

namespace qv {
namespace {

// Succeeds only if from_chars consumes the whole text, so "12x", " 12" and "+12" fail, as does a
// number too large for T. `out` may already hold 12 after "12x" has failed, so use it only when
// the result is true.
template <class T>
bool ParseNumber(std::string_view s, T& out) {
  if (s.empty()) return false;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  return ec == std::errc() && p == s.data() + s.size();
}

}  // namespace

// Also appended to the unknown-option message. The text is kept in step by hand with the option
// chain below and the defaults in AppOptions.
const char* AppUsage() {
  return "usage: quivra [options]\n"
         "  --headless              no display: software renderer, null audio, 1/60 s frames\n"
         "  --realtime              headless: pace the frames to the wall clock (for servers)\n"
         "  --data-dir DIR          keep the player's profile in DIR\n"
         "  --config FILE           one more configuration layer (over content/config.json)\n"
         "  --content DIR           content folder (default: the installed one)\n"
         "  --seed N                seed the random source\n"
         "  --size WxH              window or frame size (default 1920x1080)\n"
         "  --screenshot FILE       save the last frame as PNG when the run ends\n"
         "  --frames N              quit after N frames\n"
         "  --frame-rate HZ         window: at most HZ frames a second (to match another run)\n"
         "  --now YYYY-MM-DDTHH:MM:SS  pin the local clock\n"
         "  --scene NAME            open that scene as soon as the game is ready\n"
         "  --script FILE           drive the game from a script\n"
         "  --set-int KEY=N         write a settings key before starting\n"
         "  --set-text KEY=TEXT     write a settings key before starting\n"
         "  --log-level LEVEL       debug, info, warn or error\n";
}

std::optional<AppOptions> ParseAppOptions(int argc, const char* const* argv, std::string& error,
                                          bool* helpRequested) {
  AppOptions o;
  if (helpRequested) *helpRequested = false;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    auto value = [&](std::string_view& out) {
      if (i + 1 >= argc) {
        error = std::string(arg) + " needs a value";
        return false;
      }
      // The next element is taken whatever it looks like, so "--frames -5" reaches the count check
      // instead of being reported as a missing value.
      out = argv[++i];
      return true;
    };
    std::string_view v;
    if (arg == "--help" || arg == "-h") {
      // Help leaves by the same nullopt path as an error; only `helpRequested` lets the caller
      // tell the two apart.
      error = AppUsage();
      if (helpRequested) *helpRequested = true;
      return std::nullopt;
    } else if (arg == "--headless") {
      o.headless = true;
    } else if (arg == "--realtime") {
      o.realtime = true;
    } else if (arg == "--data-dir") {
      if (!value(v)) return std::nullopt;
      o.dataDir = std::filesystem::path(v);
    } else if (arg == "--config") {
      if (!value(v)) return std::nullopt;
      o.config = std::filesystem::path(v);
    } else if (arg == "--content") {
      if (!value(v)) return std::nullopt;
      o.contentDir = std::filesystem::path(v);
    } else if (arg == "--seed") {
      uint64_t seed = 0;
      if (!value(v)) return std::nullopt;
      // The comma operator stores the message first and then yields nullopt as the returned value;
      // the later checks use the same form.
      if (!ParseNumber(v, seed)) return error = "--seed needs a number", std::nullopt;
      o.seed = seed;
    } else if (arg == "--size") {
      if (!value(v)) return std::nullopt;
      auto x = v.find('x');
      int w = 0, h = 0;
      // npos has to be tested first: npos + 1 wraps to 0, and the height would then be read from
      // the start of the text. "1920x1080x2" fails because the height part is not all digits.
      if (x == std::string_view::npos || !ParseNumber(v.substr(0, x), w) ||
          !ParseNumber(v.substr(x + 1), h) || w < 16 || h < 16 || w > 16384 || h > 16384)
        return error = "--size needs WxH, e.g. 1920x1080", std::nullopt;
      o.width = w;
      o.height = h;
    } else if (arg == "--screenshot") {
      if (!value(v)) return std::nullopt;
      o.screenshot = std::filesystem::path(v);
    } else if (arg == "--frames") {
      long n = 0;
      if (!value(v)) return std::nullopt;
      // 0 is accepted but still runs one frame, since Application::Frame compares the count after
      // adding to it.
      if (!ParseNumber(v, n) || n < 0) return error = "--frames needs a count", std::nullopt;
      o.frames = n;
    } else if (arg == "--frame-rate") {
      if (!value(v)) return std::nullopt;
      std::string text(v);
      char* end = nullptr;
      double hz = std::strtod(text.c_str(), &end);
      // Written as a negated range so that "nan", which strtod accepts, is refused too: each
      // comparison with it is false.
      if (text.empty() || *end != '\0' || !(hz >= 1 && hz <= 1000))
        return error = "--frame-rate needs a rate from 1 to 1000", std::nullopt;
      o.frameRate = hz;
    } else if (arg == "--now") {
      if (!value(v)) return std::nullopt;
      // Kept as text here; Application::InitSettings parses it and stays on the system clock if
      // that fails.
      o.now = std::string(v);
    } else if (arg == "--scene") {
      if (!value(v)) return std::nullopt;
      o.scene = std::string(v);
    } else if (arg == "--script") {
      if (!value(v)) return std::nullopt;
      o.script = std::filesystem::path(v);
    } else if (arg == "--set-int" || arg == "--set-text") {
      if (!value(v)) return std::nullopt;
      // Splits at the first '=', so "a=b=c" gives key "a" and text "b=c". An empty value passes
      // for --set-text but not for --set-int.
      auto eq = v.find('=');
      if (eq == std::string_view::npos || eq == 0)
        return error = std::string(arg) + " needs KEY=VALUE", std::nullopt;
      std::string key(v.substr(0, eq));
      std::string_view val = v.substr(eq + 1);
      if (arg == "--set-int") {
        int n = 0;
        if (!ParseNumber(val, n)) return error = "--set-int needs an integer: " + key, std::nullopt;
        o.setInts.emplace_back(key, n);
      } else {
        o.setTexts.emplace_back(key, std::string(val));
      }
    } else if (arg == "--log-level") {
      if (!value(v)) return std::nullopt;
      if (v != "debug" && v != "info" && v != "warn" && v != "error")
        return error = "--log-level is debug, info, warn or error", std::nullopt;
      o.logLevel = std::string(v);
    } else {
      error = "unknown option " + std::string(arg) + "\n" + AppUsage();
      return std::nullopt;
    }
  }
  // Applied after the loop so that the order of --seed and --headless does not matter. A fixed
  // seed gives headless runs the same random start each time.
  if (o.headless && !o.seed) o.seed = 1;
  return o;
}

}  // namespace qv
