#pragma once
// HeadlessDriver: the engine without a display, for tests and tools.
//
//   HeadlessDriver game;                 // fresh world, temp profile, seed 1
//   game.LoadScene("Battle");
//   game.StepSeconds(2.0f);
//   game.Drag({900, 500}, {700, 400}, 0.5f);
//   GameObject* hud = game.Find("UIBattle/GamePanel");
//
// Frames advance by exactly 1/60 s; pointer positions are pixels of the
// frame (origin bottom-left, as Input reports them).

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <glm/vec2.hpp>

#include "engine/app/application.h"
#include "engine/core/input.h"

namespace qv {

class GameObject;

class HeadlessDriver {
 public:
  struct Options {
    int width = 1920;
    int height = 1080;
    uint64_t seed = 1;
    /// Content roots searched before the game's own content (test fixtures).
    std::vector<std::filesystem::path> frontRoots;
    /// Profile folder; a fresh temporary one (removed afterwards) when empty.
    std::optional<std::filesystem::path> dataDir;
    std::optional<std::string> now;
    std::string bootScene;
    std::vector<std::pair<std::string, int>> setInts;
    std::vector<std::pair<std::string, std::string>> setTexts;
  };

  HeadlessDriver();
  explicit HeadlessDriver(Options options);
  ~HeadlessDriver();
  HeadlessDriver(const HeadlessDriver&) = delete;
  HeadlessDriver& operator=(const HeadlessDriver&) = delete;

  bool ok() const { return ok_; }
  Application& app() { return *app_; }
  World& world() { return app_->world(); }
  const std::filesystem::path& dataDir() const { return dataDir_; }

  void Step(int frames = 1);
  /// Runs whole frames until at least `seconds` of frame time have passed.
  void StepSeconds(float seconds);
  /// Steps until `done` holds (checked after each frame) or `maxSeconds` pass; true if it held.
  bool StepUntil(const std::function<bool()>& done, float maxSeconds);

  void PointerDown(glm::vec2 screen);
  void PointerMove(glm::vec2 screen);
  void PointerUp(glm::vec2 screen);
  /// Press at `from`, move at constant speed, release at `to` after `seconds`.
  void Drag(glm::vec2 from, glm::vec2 to, float seconds);
  /// A press and release a frame apart.
  void Tap(glm::vec2 screen);
  void Key(KeyCode key);
  void Type(const std::string& utf8);

  /// Loads a scene at once (no frame needed).
  bool LoadScene(const std::string& name);
  /// First object of that name, or at that path from a scene root; inactive ones too.
  GameObject* Find(const std::string& nameOrPath);
  /// Renders the current frame to a PNG.
  bool Screenshot(const std::string& file);

 private:
  std::unique_ptr<Application> app_;
  std::filesystem::path dataDir_;
  bool ownsDataDir_ = false;
  bool ok_ = false;
};

}  // namespace qv
