/*
 * Parses a text script into commands and plays them against the running game, a step per frame.
 * ParseScript checks the whole source before anything runs. AfterFrame then works through the
 * list: RunOne feeds Input, or asks the hooks about objects, and tells whether the command is
 * done, while waitFrames_ holds back the next one. Progress inside a command lives in stepFrame_
 * and stepTotal_, which are cleared between commands. The first failed command ends the run with
 * status 1; reaching the end or a quit gives 0.
 */
#include "engine/app/script_runner.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>

#include "engine/core/game_object.h"
#include "engine/core/input.h"
#include "engine/core/log.h"

namespace qv {
namespace {

constexpr float kFrame = 1.0f / 60.0f;

// A static inside the function is built on first use, so the hook can be set during start-up
// whatever order other globals are built in.
std::function<std::optional<glm::vec2>(GameObject*)>& UiCentreHook() {
  static std::function<std::optional<glm::vec2>(GameObject*)> f;
  return f;
}
std::function<std::optional<std::string>(GameObject*)>& TextHook() {
  static std::function<std::optional<std::string>(GameObject*)> f;
  return f;
}

// A stream writes 2 where std::to_string would write 2.000000.
std::string FormatSeconds(float s) {
  std::ostringstream out;
  out << s;
  return out.str();
}

std::string Trim(std::string_view s) {
  // The \r is there for scripts with Windows line ends, since getline strips just the \n.
  size_t a = s.find_first_not_of(" \t\r");
  if (a == std::string_view::npos) return {};
  size_t b = s.find_last_not_of(" \t\r");
  return std::string(s.substr(a, b - a + 1));
}

bool ParseFloats(std::istringstream& in, size_t n, std::vector<float>& out) {
  for (size_t i = 0; i < n; ++i) {
    float v;
    if (!(in >> v)) return false;
    out.push_back(v);
  }
  std::string rest;
  // A word left over after the n numbers is an error, so "wait 1 2" is refused.
  return !(in >> rest);
}

// "…" with \" \n \\ escapes; false when unterminated or followed by more.
bool ParseQuoted(std::string_view s, std::string& out) {
  s = std::string_view(s).substr(s.find_first_not_of(" \t"));
  if (s.empty() || s[0] != '"') return false;
  for (size_t i = 1; i < s.size(); ++i) {
    char c = s[i];
    if (c == '\\' && i + 1 < s.size()) {
      // \n becomes a line break; any other escaped character stands for itself, which covers \"
      // and \\.
      char n = s[++i];
      out += n == 'n' ? '\n' : n;
    } else if (c == '"') {
      return Trim(s.substr(i + 1)).empty();
    } else {
      out += c;
    }
  }
  return false;
}

}  // namespace

// Stops at the first bad line and returns nothing, with the line number and reason in error. An
// empty script is valid and gives an empty list.
std::optional<std::vector<ScriptCommand>> ParseScript(const std::string& source,
                                                      std::string& error) {
  std::vector<ScriptCommand> out;
  std::istringstream lines(source);
  std::string raw;
  int lineNo = 0;
  auto fail = [&](const std::string& why) {
    error = "line " + std::to_string(lineNo) + ": " + why;
    return std::nullopt;
  };
  while (std::getline(lines, raw)) {
    // Blank and comment lines count too, so the number matches what an editor shows.
    ++lineNo;
    std::string line = Trim(raw);
    // '#' starts a comment, except inside the quoted text of an expect.
    if (line.empty() || line[0] == '#') continue;
    std::istringstream in(line);
    std::string word;
    in >> word;
    ScriptCommand c{ScriptCommand::Kind::Quit, lineNo, {}, {}, {}};
    auto restOfLine = [&] {
      std::string rest;
      std::getline(in, rest);
      return Trim(rest);
    };
    auto stripComment = [](std::string s) {
      // The # needs a space before it: "shot#1.png" stays whole, while "shot.png # first" becomes
      // "shot.png".
      auto hash = s.find(" #");
      return Trim(hash == std::string::npos ? s : s.substr(0, hash));
    };
    if (word == "wait") {
      c.kind = ScriptCommand::Kind::Wait;
      std::istringstream args(stripComment(restOfLine()));
      if (!ParseFloats(args, 1, c.numbers) || c.numbers[0] < 0) return fail("wait <seconds>");
    } else if (word == "down" || word == "move" || word == "up") {
      c.kind = word == "down"   ? ScriptCommand::Kind::Down
               : word == "move" ? ScriptCommand::Kind::Move
                                : ScriptCommand::Kind::Up;
      std::istringstream args(stripComment(restOfLine()));
      if (!ParseFloats(args, 2, c.numbers)) return fail(word + " <x> <y>");
    } else if (word == "drag") {
      c.kind = ScriptCommand::Kind::Drag;
      std::istringstream args(stripComment(restOfLine()));
      if (!ParseFloats(args, 5, c.numbers) || c.numbers[4] < 0)
        return fail("drag <x1> <y1> <x2> <y2> <seconds>");
    } else if (word == "click" || word == "key" || word == "screenshot") {
      c.kind = word == "click" ? ScriptCommand::Kind::Click
               : word == "key" ? ScriptCommand::Kind::Key
                               : ScriptCommand::Kind::Screenshot;
      c.arg = stripComment(restOfLine());
      if (c.arg.empty()) return fail(word + " needs an argument");
      // Key names are checked here, so a typing mistake is reported before the first frame of the
      // script instead of halfway through.
      if (c.kind == ScriptCommand::Kind::Key && KeyFromName(c.arg) == KeyCode::None)
        return fail("unknown key '" + c.arg + "'");
    } else if (word == "press" || word == "release") {
      c.kind = word == "press" ? ScriptCommand::Kind::Press : ScriptCommand::Kind::Release;
      c.arg = stripComment(restOfLine());
      if (KeyFromName(c.arg) == KeyCode::None) return fail("unknown key '" + c.arg + "'");
    } else if (word == "axis") {
      c.kind = ScriptCommand::Kind::Axis;
      in >> c.arg;
      // The axis name is already read from the line, so one number must remain.
      std::istringstream args(stripComment(restOfLine()));
      if (AxisFromName(c.arg) == Axis::Count) return fail("unknown axis '" + c.arg + "'");
      if (!ParseFloats(args, 1, c.numbers) || std::abs(c.numbers[0]) > 1)
        return fail("axis <name> <-1…1>");
    } else if (word == "text") {
      c.kind = ScriptCommand::Kind::Text;
      c.arg = restOfLine();  // typed as written, '#' included
    } else if (word == "expect" || word == "until") {
      if (word == "until") {
        // The limit is read first; what follows it has the same form as an expect and shares the
        // code below.
        float seconds = -1;
        if (!(in >> seconds) || seconds <= 0) return fail("until <seconds> <path> active|inactive|shown|text \"…\"");
        c.numbers.push_back(seconds);
      }
      std::string path;
      in >> path;
      std::string what;
      in >> what;
      if (path.empty() || what.empty()) return fail(word + " <path> active|inactive|shown|text \"…\"");
      c.arg = path;
      ScriptCommand::Kind kind;
      if (what == "active" || what == "inactive" || what == "shown") {
        kind = what == "active"     ? ScriptCommand::Kind::ExpectActive
               : what == "inactive" ? ScriptCommand::Kind::ExpectInactive
                                    : ScriptCommand::Kind::ExpectShown;
        if (!stripComment(restOfLine()).empty()) return fail("unexpected words after " + what);
      } else if (what == "text") {
        kind = ScriptCommand::Kind::ExpectText;
        if (!ParseQuoted(restOfLine(), c.text)) return fail(word + " … text needs one quoted text");
      } else {
        return fail(word + " what? active, inactive, shown or text");
      }
      // For until, the kind says to keep polling and condition says what to test. For expect the
      // two are equal.
      c.kind = word == "until" ? ScriptCommand::Kind::Until : kind;
      c.condition = kind;
    } else if (word == "quit") {
      c.kind = ScriptCommand::Kind::Quit;
    } else {
      return fail("unknown command '" + word + "'");
    }
    out.push_back(std::move(c));
  }
  return out;
}

// These hooks are shared by the whole process. Runners without their own look them up at each
// call, so setting them after a runner is built still takes effect.
void ScriptRunner::SetUiHooks(std::function<std::optional<glm::vec2>(GameObject*)> uiCentre,
                              std::function<std::optional<std::string>(GameObject*)> text) {
  UiCentreHook() = std::move(uiCentre);
  TextHook() = std::move(text);
}
const std::function<std::optional<glm::vec2>(GameObject*)>& ScriptRunner::DefaultUiCentre() {
  return UiCentreHook();
}
const std::function<std::optional<std::string>(GameObject*)>& ScriptRunner::DefaultText() {
  return TextHook();
}

ScriptRunner::ScriptRunner(std::vector<ScriptCommand> commands, ScriptHooks hooks)
    : commands_(std::move(commands)), hooks_(std::move(hooks)) {
  // Filling the gap here means that later code can call hooks_.uiCentre and hooks_.text without a
  // null check; an unset shared hook answers nullopt.
  if (!hooks_.uiCentre)
    hooks_.uiCentre = [](GameObject* g) {
      auto& f = UiCentreHook();
      return f ? f(g) : std::nullopt;
    };
  if (!hooks_.text)
    hooks_.text = [](GameObject* g) {
      auto& f = TextHook();
      return f ? f(g) : std::nullopt;
    };
}

// Script positions are in the reference frame with y growing downwards; the result is in frame
// pixels with y growing upwards. In a frame 540 pixels high, y = 0 gives 540 and y =
// kReferenceHeight gives 0.
glm::vec2 ScriptRunner::ToScreen(float x, float y) const {
  glm::vec2 size =
      hooks_.frameSize ? hooks_.frameSize() : glm::vec2(kReferenceWidth, kReferenceHeight);
  return {x * size.x / kReferenceWidth, size.y - y * size.y / kReferenceHeight};
}

void ScriptRunner::Fail(const ScriptCommand& c, const std::string& why) {
  std::fprintf(stderr, "script line %d: %s\n", c.line, why.c_str());
  QV_LOG_ERROR("script line " << c.line << ": " << why);
  // Setting finished_ is what stops the loop in AfterFrame, so callers can report the command as
  // done after a failure.
  finished_ = true;
  status_ = 1;
  if (hooks_.exit) hooks_.exit(1);
}

void ScriptRunner::AfterFrame() {
  if (finished_) return;
  // With waitFrames_ at 3, two calls return here and the third goes on to the next command. A
  // value of 1 therefore means the very next frame.
  if (waitFrames_ > 0 && --waitFrames_ > 0) return;
  while (next_ < commands_.size() && !finished_) {
    // False means the command needs more frames: next_ stays put and the same command is called
    // again after the next one.
    if (!RunOne(commands_[next_])) return;
    ++next_;
    // Commands that take several frames read stepTotal_ == 0 as their first call, so it must be
    // cleared before another starts.
    stepFrame_ = stepTotal_ = 0;
    // Commands that set no wait, such as expect and screenshot, run on within the same frame.
    if (waitFrames_ > 0) return;
  }
  // A wait left by the last command is served first, because the loop returns above and the end is
  // noticed in a later call.
  if (!finished_ && next_ >= commands_.size()) {
    finished_ = true;
    if (hooks_.exit) hooks_.exit(0);
  }
}

// Looks at the object's own components, not its parents' ones; an object with no components is
// shown if it is active.
bool ObjectShown(const GameObject* go) {
  if (!go || !go->activeInHierarchy()) return false;
  for (const auto& c : go->components())
    if (!c->enabled()) return false;
  return true;
}

// Returns why the condition does not hold, or an empty string when it does. A missing object fails
// each condition, including inactive, so a destroyed object does not satisfy "expect … inactive".
std::string ScriptRunner::Unmet(const ScriptCommand& c, ScriptCommand::Kind kind) const {
  using K = ScriptCommand::Kind;
  GameObject* go = hooks_.find ? hooks_.find(c.arg) : nullptr;
  if (!go) return "expect: no object '" + c.arg + "'";
  switch (kind) {
    case K::ExpectActive:
    case K::ExpectInactive: {
      bool want = kind == K::ExpectActive;
      if (go->activeInHierarchy() == want) return {};
      return "expect '" + c.arg + "' " + (want ? "active" : "inactive") + ", found " +
             (want ? "inactive" : "active");
    }
    case K::ExpectShown:
      if (ObjectShown(go)) return {};
      return "expect '" + c.arg + "' shown, found " +
             (go->activeInHierarchy() ? "a component disabled" : "inactive");
    case K::ExpectText: {
      auto t = hooks_.text(go);
      if (!t) return "expect: '" + c.arg + "' shows no text";
      if (*t == c.text) return {};
      return "expect '" + c.arg + "' text \"" + c.text + "\", found \"" + *t + "\"";
    }
    default: return {};
  }
}

bool ScriptRunner::RunOne(const ScriptCommand& c) {
  using K = ScriptCommand::Kind;
  switch (c.kind) {
    // Seconds are rounded to whole frames: 0.05 s is 3 frames, and 0.008 s is 0, which lets the
    // next command run at once.
    case K::Wait: waitFrames_ = int(std::round(c.numbers[0] / kFrame)); return true;
    case K::Down:
      Input::PointerDown(ToScreen(c.numbers[0], c.numbers[1]));
      waitFrames_ = 1;
      return true;
    case K::Move:
      Input::PointerMove(ToScreen(c.numbers[0], c.numbers[1]));
      waitFrames_ = 1;
      return true;
    case K::Up:
      Input::PointerUp(ToScreen(c.numbers[0], c.numbers[1]));
      waitFrames_ = 1;
      return true;
    case K::Drag: {
      glm::vec2 a = ToScreen(c.numbers[0], c.numbers[1]);
      glm::vec2 b = ToScreen(c.numbers[2], c.numbers[3]);
      // A drag of 0.05 s has stepTotal_ 3 and takes five calls: the press, moves to 1/3, 2/3 and
      // the end, then the release. At least one move is made even for 0 seconds.
      if (stepTotal_ == 0) {
        stepTotal_ = std::max(1, int(std::round(c.numbers[4] / kFrame)));
        Input::PointerDown(a);
        stepFrame_ = 0;
        return false;
      }
      ++stepFrame_;
      if (stepFrame_ <= stepTotal_) {
        Input::PointerMove(a + (b - a) * (float(stepFrame_) / float(stepTotal_)));
        return false;
      }
      Input::PointerUp(b);
      waitFrames_ = 1;
      return true;
    }
    case K::Click: {
      // The lookup is repeated for the release, so it follows an object that moved after the
      // press; one that vanished or was hidden in between fails the command.
      GameObject* go = hooks_.find ? hooks_.find(c.arg) : nullptr;
      if (!go) return Fail(c, "click: no object '" + c.arg + "'"), true;
      if (!go->activeInHierarchy()) return Fail(c, "click: '" + c.arg + "' is not shown"), true;
      auto centre = hooks_.uiCentre(go);
      if (!centre) return Fail(c, "click: '" + c.arg + "' has no screen rectangle"), true;
      if (stepTotal_ == 0) {
        stepTotal_ = 1;
        Input::PointerDown(*centre);
        return false;
      }
      Input::PointerUp(*centre);
      waitFrames_ = 1;
      return true;
    }
    case K::Key:
      // Press and release fall in different frames, so that a frame runs with the key down.
      if (stepTotal_ == 0) {
        stepTotal_ = 1;
        Input::KeyDown(KeyFromName(c.arg));
        return false;
      }
      Input::KeyUp(KeyFromName(c.arg));
      waitFrames_ = 1;
      return true;
    case K::Press:
    case K::Release:
      if (c.kind == K::Press)
        Input::KeyDown(KeyFromName(c.arg));
      else
        Input::KeyUp(KeyFromName(c.arg));
      waitFrames_ = 1;
      return true;
    case K::Axis:
      // Reports a pad as connected, so axis commands work with none plugged in.
      Input::SetGamepadConnected(true);
      Input::SetAxis(AxisFromName(c.arg), c.numbers[0]);
      waitFrames_ = 1;
      return true;
    case K::Text:
      Input::TypeText(c.arg);
      waitFrames_ = 1;
      return true;
    case K::Screenshot:
      // Without a screenshot hook the command fails; it is not skipped.
      if (!hooks_.screenshot || !hooks_.screenshot(c.arg))
        Fail(c, "screenshot to '" + c.arg + "' failed");
      return true;
    case K::ExpectActive:
    case K::ExpectInactive:
    case K::ExpectShown:
    case K::ExpectText:
      if (std::string why = Unmet(c, c.kind); !why.empty()) Fail(c, why);
      return true;
    case K::Until: {
      // Tested before any waiting, so a condition that already holds costs no frame.
      if (Unmet(c, c.condition).empty()) return true;
      if (stepTotal_ == 0) stepTotal_ = std::max(1, int(std::round(c.numbers[0] / kFrame)));
      // The limit counts tests, one per frame: for 0.05 s the third unmet test fails the script,
      // with the last reason in the message.
      if (++stepFrame_ < stepTotal_) return false;
      Fail(c, "waited " + FormatSeconds(c.numbers[0]) + " s: " + Unmet(c, c.condition));
      return true;
    }
    case K::Quit:
      finished_ = true;
      if (hooks_.exit) hooks_.exit(0);
      return true;
  }
  return true;
}

}  // namespace qv
