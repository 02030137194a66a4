#pragma once
// Scripted input for headless runs and end-to-end tests. One command a line,
// '#' starts a comment:
//
//   wait <seconds>
//   down <x> <y>            pointer pressed at a point of the 1920×1080 reference
//   move <x> <y>            screen (origin top-left, as in a screenshot)
//   up <x> <y>
//   drag <x1> <y1> <x2> <y2> <seconds>
//   click <object path>     press and release on the centre of a shown UI object
//   key <name>              press and release (Space, Escape, LeftControl, A…, PadA…)
//   press <name>            hold a key (or gamepad button) down until `release <name>`
//   release <name>
//   axis <name> <value>     a gamepad axis (PadLeftX…) held at −1…1; a script that uses
//                           one drives a virtual gamepad
//   text <utf-8 text>       typed into the focused input field
//   screenshot <file.png>
//   expect <object path> active|inactive|shown
//   expect <object path> text "<exact text>"   (\" quote, \n line break, \\ backslash)
//   until <seconds> <object path> active|inactive|shown|text "…"
//                           waits for what an expect checks, failing once <seconds> pass;
//                           a peer in real time (a server, a browser) sets the pace
//   quit
//
// An object path is a path from a scene root ("UIStartAdded/MenuPanel/ButtonMode")
// or a single name (the first object of that name, inactive ones included).
// "shown" is active with every component enabled (a turn banner hides by its image).
// A failed expect prints what was found and ends the run with status 1.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <glm/vec2.hpp>

namespace qv {

class GameObject;

struct ScriptCommand {
  enum class Kind {
    Wait,
    Down,
    Move,
    Up,
    Drag,
    Click,
    Key,
    Press,
    Release,
    Axis,
    Text,
    Screenshot,
    ExpectActive,
    ExpectInactive,
    ExpectText,
    ExpectShown,
    Until,
    Quit
  };
  Kind kind;
  int line = 0;
  std::vector<float> numbers;
  std::string arg;   // path, key name, text or file
  std::string text;  // expected text
  Kind condition = Kind::ExpectActive;  // what an until waits for
};

/// Active in the hierarchy with every component enabled.
bool ObjectShown(const GameObject* go);

/// Parses a script; on an error returns nullopt with "line N: why".
std::optional<std::vector<ScriptCommand>> ParseScript(const std::string& source,
                                                      std::string& error);

/// What the runner needs from the game and the UI; each has a working default
/// where the engine can answer alone.
struct ScriptHooks {
  std::function<GameObject*(const std::string& path)> find;
  /// Screen rectangle centre of a UI object in frame pixels (origin bottom-left), if it has one.
  std::function<std::optional<glm::vec2>(GameObject*)> uiCentre;
  /// The text an object shows, if it has a text component.
  std::function<std::optional<std::string>(GameObject*)> text;
  std::function<bool(const std::string& file)> screenshot;
  std::function<void(int status)> exit;
  /// Frame size in pixels.
  std::function<glm::vec2()> frameSize;
};

class ScriptRunner {
 public:
  ScriptRunner(std::vector<ScriptCommand> commands, ScriptHooks hooks);

  /// Runs the commands due this frame (call once after every frame).
  void AfterFrame();
  bool finished() const { return finished_; }
  int status() const { return status_; }

  /// Hooks the UI module fills in when it loads (click and expect text).
  static void SetUiHooks(std::function<std::optional<glm::vec2>(GameObject*)> uiCentre,
                         std::function<std::optional<std::string>(GameObject*)> text);
  static const std::function<std::optional<glm::vec2>(GameObject*)>& DefaultUiCentre();
  static const std::function<std::optional<std::string>(GameObject*)>& DefaultText();

  static constexpr float kReferenceWidth = 1920, kReferenceHeight = 1080;

 private:
  glm::vec2 ToScreen(float x, float y) const;
  bool RunOne(const ScriptCommand& c);  // false: the command needs more frames
  void Fail(const ScriptCommand& c, const std::string& why);
  // Why the condition `kind` of `c` does not hold; empty when it does.
  std::string Unmet(const ScriptCommand& c, ScriptCommand::Kind kind) const;

  std::vector<ScriptCommand> commands_;
  ScriptHooks hooks_;
  size_t next_ = 0;
  int waitFrames_ = 0;
  // A drag or click in progress.
  int stepFrame_ = 0;
  int stepTotal_ = 0;
  bool finished_ = false;
  int status_ = 0;
};

}  // namespace qv
