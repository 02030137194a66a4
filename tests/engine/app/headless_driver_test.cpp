/*
 * Runs a game through HeadlessDriver without a window, checking fixed-length frames, injected
 * pointer input, starting prefs and screenshots. A test fills in the options, creates the driver,
 * confirms ok(), and only then creates objects and steps frames. Input is judged by what a
 * component sees in its own Update, so queueing and latching are covered too.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "engine/app/headless_driver.h"
#include "engine/core/game_object.h"
#include "engine/core/prefs.h"
#include "engine/core/registry.h"
#include "engine/core/time.h"
#include "engine/render/camera.h"
#include "engine/render/image.h"

namespace qv {
namespace {

// Follows the pointer like a fighter polling it each frame.
class PointerProbe : public Component {
  QV_COMPONENT(PointerProbe)

 public:
  // downs and ups count presses and releases; path gains one position per frame while the button
  // is held.
  int downs = 0, ups = 0;
  std::vector<glm::vec2> path;
  void Update() override {
    if (Input::GetMouseButtonDown()) ++downs;
    if (Input::GetMouseButton()) path.push_back(Input::mousePosition());
    if (Input::GetMouseButtonUp()) ++ups;
  }
};

TEST(HeadlessDriverTest, FixedFramesPointerInjectionAndAFreshProfile) {
  HeadlessDriver::Options o;
  o.setInts = {{"coins", 25}};
  HeadlessDriver game(o);
  ASSERT_TRUE(game.ok());
  EXPECT_EQ(Prefs::GetInt("coins"), 25);
  EXPECT_TRUE(std::filesystem::exists(game.dataDir() / "prefs.json"));

  auto* probe = GameObject::Create("probe")->AddComponent<PointerProbe>();
  // Frames are a fixed 1/60 s, so one second is 60 of them whatever the real clock says.
  game.StepSeconds(1.0f);
  EXPECT_EQ(Time::frameCount(), 60);
  EXPECT_NEAR(Time::time(), 1.0f, 1e-4);

  game.Drag({100, 100}, {400, 100}, 0.5f);
  EXPECT_EQ(probe->downs, 1);
  EXPECT_EQ(probe->ups, 1);
  // Half a second of dragging is 30 frames, each adding a point. Both end points must be hit
  // exactly, not merely approached.
  ASSERT_GE(probe->path.size(), 30u);
  EXPECT_EQ(probe->path.front(), glm::vec2(100, 100));
  EXPECT_EQ(probe->path.back(), glm::vec2(400, 100));
  EXPECT_EQ(game.Find("probe"), probe->gameObject());
}

TEST(HeadlessDriverTest, ScreenshotDrawsTheWorldAsItIsNow) {
  HeadlessDriver::Options o;
  o.width = 320;
  o.height = 180;
  HeadlessDriver game(o);
  ASSERT_TRUE(game.ok());
  auto* cam = GameObject::Create("cam")->AddComponent<Camera>();
  // Three different channel values, so red and blue swapped on the way to the file would show.
  cam->backgroundColor = Color::FromBytes(10, 200, 30);
  game.Step(3);  // headless frames are not drawn...
  std::string file = std::string(QV_BINARY_DIR) + "/headless_driver_test.png";
  ASSERT_TRUE(game.Screenshot(file));  // ...but a capture draws one
  std::ifstream in(file, std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  Image shot = Image::Decode(bytes);
  ASSERT_EQ(shot.width(), 320);
  // The centre pixel shows the plain background because the scene holds nothing but the camera.
  EXPECT_EQ(shot.GetPixel(160, 90), Color32(10, 200, 30));
}

}  // namespace
QV_REGISTER_COMPONENT(PointerProbe)
}  // namespace qv
