/*
 * Runs an Application without its own loop: the caller decides when frames happen. Pointer, key
 * and text calls first change Input and then step a frame, so the game has reacted by the time
 * they return.
 */
#include "engine/app/headless_driver.h"

#include <cmath>
#include <cstdlib>

#include "engine/core/log.h"
#include "engine/core/resources.h"
#include "engine/core/scene_manager.h"

namespace qv {
namespace {

// mkdtemp replaces the X characters in place, so it needs the string's own writable buffer. If it
// fails, a fixed name is used.
std::filesystem::path MakeTempDir() {
  std::string tmpl = (std::filesystem::temp_directory_path() / "quivra-test-XXXXXX").string();
  if (!mkdtemp(tmpl.data())) return std::filesystem::temp_directory_path() / "quivra-test";
  return tmpl;
}

}  // namespace

HeadlessDriver::HeadlessDriver() : HeadlessDriver(Options{}) {}

HeadlessDriver::HeadlessDriver(Options o) {
  AppOptions ao;
  ao.headless = true;
  ao.width = o.width;
  ao.height = o.height;
  ao.seed = o.seed;
  ao.now = o.now;
  ao.setInts = o.setInts;
  ao.setTexts = o.setTexts;
  ao.logLevel = "warn";
  if (o.dataDir) {
    dataDir_ = *o.dataDir;
  } else {
    dataDir_ = MakeTempDir();
    ownsDataDir_ = true;
  }
  ao.dataDir = dataDir_;
  app_ = std::make_unique<Application>(ao);
  ok_ = app_->Init();
  // Pushed after Init, which sets the root list. Going backwards keeps the given order: for {a,
  // b}, b is pushed first and a ends up in front.
  for (auto it = o.frontRoots.rbegin(); it != o.frontRoots.rend(); ++it)
    Resources::PushFrontRoot(*it);
  // Loaded here and not through SetBootScene, so the front roots already apply.
  if (ok_ && !o.bootScene.empty()) ok_ = LoadScene(o.bootScene);
}

HeadlessDriver::~HeadlessDriver() {
  // The application must close its preferences before the folder is removed. The error code keeps
  // a failed removal from throwing in a destructor.
  app_.reset();
  if (ownsDataDir_) {
    std::error_code ec;
    std::filesystem::remove_all(dataDir_, ec);
  }
}

void HeadlessDriver::Step(int frames) {
  for (int i = 0; i < frames; ++i) app_->Frame(Application::kHeadlessFrameTime);
}

void HeadlessDriver::StepSeconds(float seconds) {
  // The small deduction stops float error from adding a frame, as when 30.000001 would round up to
  // 31.
  Step(int(std::ceil(seconds / Application::kHeadlessFrameTime - 1e-4f)));
}

bool HeadlessDriver::StepUntil(const std::function<bool()>& done, float maxSeconds) {
  int limit = int(std::ceil(maxSeconds / Application::kHeadlessFrameTime));
  for (int i = 0; i < limit; ++i) {
    Step();
    if (done()) return true;
  }
  // With a limit of zero no frame runs, but the condition is still asked once.
  return done();
}

void HeadlessDriver::PointerDown(glm::vec2 p) {
  Input::PointerDown(p);
  Step();
}
void HeadlessDriver::PointerMove(glm::vec2 p) {
  Input::PointerMove(p);
  Step();
}
void HeadlessDriver::PointerUp(glm::vec2 p) {
  Input::PointerUp(p);
  Step();
}

void HeadlessDriver::Drag(glm::vec2 from, glm::vec2 to, float seconds) {
  PointerDown(from);
  // At least one move, which also avoids dividing by zero. Half a second gives 30 moves, 32 frames
  // with press and release.
  int frames = std::max(1, int(std::round(seconds / Application::kHeadlessFrameTime)));
  for (int i = 1; i <= frames; ++i) {
    float t = float(i) / float(frames);
    PointerMove(from + (to - from) * t);
  }
  PointerUp(to);
}

void HeadlessDriver::Tap(glm::vec2 p) {
  PointerDown(p);
  PointerUp(p);
}

// Press and release get separate frames so the game can see both.
void HeadlessDriver::Key(KeyCode key) {
  Input::KeyDown(key);
  Step();
  Input::KeyUp(key);
  Step();
}

void HeadlessDriver::Type(const std::string& utf8) {
  Input::TypeText(utf8);
  Step();
}

bool HeadlessDriver::LoadScene(const std::string& name) { return SceneManager::LoadSceneNow(name); }

GameObject* HeadlessDriver::Find(const std::string& nameOrPath) {
  return SceneManager::FindObject(nameOrPath, true);
}

bool HeadlessDriver::Screenshot(const std::string& file) { return app_->SaveScreenshot(file); }

}  // namespace qv
