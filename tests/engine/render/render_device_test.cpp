/*
 * Draws small known pictures through RenderDevice and checks the pixels that come back, so a wrong
 * flip, blend, scale or upload shows up as a wrong colour. The usual path is DrawList to Clear and
 * Draw, then ReadPixels into an Image sampled at chosen points. Clear comes before Draw, and the
 * read comes after both. Most cases run on a headless device, and one tries a real window.
 * Textures are built without a device, which lets one texture be drawn on several devices in turn.
 */
#include "engine/render/render_device.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>

#include <glm/gtc/matrix_transform.hpp>

namespace qv {
namespace {

// Differs from the four checker colours, so a sample that misses the quad cannot pass as a hit.
const Color32 kBackground(20, 20, 20);
const Color32 kRed(255, 0, 0), kGreen(0, 255, 0), kBlue(0, 0, 255), kWhite(255, 255, 255);

// Corners run bottom-left, bottom-right, top-right, top-left with screen y up. UV arrays must use
// the same order, as corner i of one is paired with corner i of the other.
std::array<glm::vec2, 4> Rect(float x0, float y0, float x1, float y1) {
  return {glm::vec2(x0, y0), glm::vec2(x1, y0), glm::vec2(x1, y1), glm::vec2(x0, y1)};
}
// V is 1 at the bottom corners because image row 0 is the top row while screen y grows upwards.
const std::array<glm::vec2, 4> kFullUv = {glm::vec2(0, 1), glm::vec2(1, 1), glm::vec2(1, 0),
                                          glm::vec2(0, 0)};

// Red top-left, green top-right, blue bottom-left, white bottom-right, in
// 2 x 2 blocks (SDL's software triangle filler mis-samples 2 x 2 textures).
Image CheckerImage() {
  Image img(4, 4);
  // Row 0 is the top of the image, so y < 2 picks the red and green half.
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x)
      img.SetPixel(x, y, y < 2 ? (x < 2 ? kRed : kGreen) : (x < 2 ? kBlue : kWhite));
  return img;
}
std::shared_ptr<Texture> Checker() { return Texture::FromImage(CheckerImage()); }

// Each test gets its own 64 x 48 device. The fatal assertion in SetUp keeps a test body from
// running with a null device.
class HeadlessDevice : public ::testing::Test {
 protected:
  void SetUp() override {
    device = RenderDevice::CreateHeadless(64, 48);
    ASSERT_TRUE(device);
  }
  std::unique_ptr<RenderDevice> device;
};

// A texture as large as a background, drawn across a full frame: every
// screen column must show the texture column under it. Untiled, the software
// rasteriser tears such quads along the diagonal and repeats strips.
TEST(HeadlessLargeQuad, BigTexturesDrawWithoutSeams) {
  struct Case {
    int screenW, screenH, texW, texH;
  } cases[] = {{1920, 1080, 2048, 1229}, {2400, 1350, 3400, 1530}};
  for (const Case& c : cases) {
    auto device = RenderDevice::CreateHeadless(c.screenW, c.screenH);
    ASSERT_TRUE(device);
    Image img(c.texW, c.texH);
    // Red encodes the texture column, rising from 0 at the left edge to 255 at the right, so one
    // sampled red value tells which column was drawn there.
    for (int y = 0; y < img.height(); ++y)
      for (int x = 0; x < img.width(); ++x)
        img.SetPixel(x, y,
                     Color32(uint8_t(x * 255 / (c.texW - 1)), uint8_t(y * 255 / (c.texH - 1)), 0));
    auto tex = Texture::FromImage(img);
    DrawList list;
    list.AddQuad(tex.get(), Rect(0, 0, float(c.screenW), float(c.screenH)), kFullUv, kWhite);
    device->Clear(Color::Black());
    device->Draw(list);
    Image frame = device->ReadPixels();
    int worst = 0;
    // Five rows are sampled on either screen, for example 30, 246, 462, 678 and 894 at height
    // 1080. The quad's diagonal crosses each at a different x, so a tear along it cannot hide
    // between samples.
    for (int y = 30; y < c.screenH; y += c.screenH / 5)
      for (int x = 0; x < c.screenW; x += 7) {
        // Maps the pixel's centre to a texel. For x = 959 on the 1920 screen, 959.5 * 2048 / 1920
        // is 1023.47, so column 1023 and an expected red of 1023 * 255 / 2047 = 127.
        float texX = (float(x) + 0.5f) * float(c.texW) / float(c.screenW);
        int expected = int(texX) * 255 / (c.texW - 1);
        worst = std::max(worst, std::abs(int(frame.GetScreenPixel(x, y).r) - expected));
      }
    EXPECT_LE(worst, 2) << c.screenW << "x" << c.screenH;
  }
}

TEST_F(HeadlessDevice, CaptureShowsTheDrawingUpright) {
  EXPECT_TRUE(device->isHeadless());
  EXPECT_EQ(device->OutputSize(), glm::ivec2(64, 48));
  auto checker = Checker();
  DrawList list;
  // With no texture the quad is filled with its plain colour, and the UVs have no bearing on the
  // result.
  list.AddQuad(nullptr, Rect(8, 8, 24, 24), kFullUv, kRed);
  list.AddQuad(checker.get(), Rect(36, 12, 60, 36), kFullUv, kWhite);
  device->Clear(kBackground.ToColor());
  device->Draw(list);
  Image frame = device->ReadPixels();
  ASSERT_EQ(frame.width(), 64);
  ASSERT_EQ(frame.height(), 48);

  EXPECT_EQ(frame.GetScreenPixel(16, 16), kRed);
  EXPECT_EQ(frame.GetScreenPixel(4, 4), kBackground);
  EXPECT_EQ(frame.GetScreenPixel(30, 40), kBackground);
  // Screen y is up: the square sits in the bottom rows of the image.
  EXPECT_EQ(frame.GetPixel(16, 47 - 16), kRed);
  // The checker quad spans 24 px a side, so its quadrants are 12 px and these points are their
  // centres, well away from any edge.
  EXPECT_EQ(frame.GetScreenPixel(42, 30), kRed);
  EXPECT_EQ(frame.GetScreenPixel(54, 30), kGreen);
  EXPECT_EQ(frame.GetScreenPixel(42, 18), kBlue);
  EXPECT_EQ(frame.GetScreenPixel(54, 18), kWhite);
}

TEST_F(HeadlessDevice, MirroredAndTurnedSpritesDrawAsTheirTransforms) {
  // 8 px per unit; the 4 x 4 checker at 1 px per unit is 4 x 4 units.
  Sprite sprite(Checker(), 1.0f);
  OrthoCamera cam{{0, 0, -10}, 3, {64, 48}};
  struct Case {
    const char* what;
    glm::mat4 world;
    bool flipX;
    Color32 topLeft, topRight, bottomLeft;
  };
  // Four distinct colours make three corners enough to tell every flip and turn apart. The half
  // turn about y shows the quad's back, which must still be drawn. The half turn about z swaps
  // both axes, so white lands top-left.
  const Case cases[] = {
      {"upright", glm::mat4(1), false, kRed, kGreen, kBlue},
      {"mirrored", glm::scale(glm::mat4(1), {-1, 1, 1}), false, kGreen, kRed, kWhite},
      {"flipX", glm::mat4(1), true, kGreen, kRed, kWhite},
      {"half turn about y", glm::rotate(glm::mat4(1), glm::radians(180.0f), {0, 1, 0}), false,
       kGreen, kRed, kWhite},
      {"half turn about z", glm::rotate(glm::mat4(1), glm::radians(180.0f), {0, 0, 1}), false,
       kWhite, kBlue, kGreen},
  };
  for (const auto& c : cases) {
    DrawList list;
    list.AddSprite(sprite, c.world, Color::White(), c.flipX, false, cam);
    device->Clear(kBackground.ToColor());
    device->Draw(list);
    Image frame = device->ReadPixels();
    // The sprite covers screen 16..48 by 8..40; sample the quadrant centres.
    EXPECT_EQ(frame.GetScreenPixel(24, 32), c.topLeft) << c.what;
    EXPECT_EQ(frame.GetScreenPixel(40, 32), c.topRight) << c.what;
    EXPECT_EQ(frame.GetScreenPixel(24, 16), c.bottomLeft) << c.what;
    EXPECT_EQ(frame.GetScreenPixel(8, 24), kBackground) << c.what;
  }
}

TEST_F(HeadlessDevice, ScreenshotFilesHoldExactlyTheFrame) {
  DrawList list;
  list.AddQuad(nullptr, Rect(0, 0, 32, 48), kFullUv, Color32(200, 100, 50));
  // Overlaps the first quad for x from 16 to 32. There alpha 128/255 gives red 200 * 127/255 =
  // 99.6 and blue 50 * 127/255 + 128 = 152.9, the values expected below.
  list.AddQuad(nullptr, Rect(16, 16, 48, 32), kFullUv, Color32(0, 0, 255, 128));
  device->Clear(kBackground.ToColor());
  device->Draw(list);
  Image frame = device->ReadPixels();

  std::string file = std::string(QV_BINARY_DIR) + "/render_screenshot_test.png";
  ASSERT_TRUE(device->SaveScreenshot(file));
  // Binary mode matters where text streams translate line endings, which would corrupt the PNG.
  std::ifstream in(file, std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
  Image fromFile = Image::Decode(bytes);
  ASSERT_EQ(fromFile.width(), 64);
  // PNG is lossless, so the comparison can be exact.
  EXPECT_TRUE(std::equal(frame.bytes().begin(), frame.bytes().end(), fromFile.bytes().begin()));
  Image fromMemory = Image::Decode(frame.EncodePNG());
  EXPECT_TRUE(std::equal(frame.bytes().begin(), frame.bytes().end(), fromMemory.bytes().begin()));
  // The half-transparent blue was blended over what was below it.
  Color32 blended = frame.GetScreenPixel(20, 20);
  EXPECT_NEAR(blended.r, 100, 2);
  EXPECT_NEAR(blended.b, 153, 2);
}

TEST_F(HeadlessDevice, RequestedCaptureTakesThePresentedFrame) {
  int calls = 0;
  Color32 seen;
  // The callback runs inside Present, not at the request or the clear, and is used up by one
  // frame: the second Present leaves the count at 1.
  device->RequestCapture([&](const Image& img) {
    ++calls;
    seen = img.GetScreenPixel(1, 1);
  });
  device->Clear(Color::Green());
  EXPECT_EQ(calls, 0);
  device->Present();
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(seen, kGreen);
  device->Present();
  EXPECT_EQ(calls, 1);
}

TEST(RenderDeviceChanges, TexturesOutliveAndSurviveDeviceChanges) {
  // Pixels handed in stay; decoded pictures let theirs go once uploaded and decode them
  // again for the next device.
  const std::string svg = R"(<svg xmlns="http://www.w3.org/2000/svg" width="4" height="4">)"
                          R"(<rect width="2" height="2" fill="#ff0000"/></svg>)";
  struct Case {
    const char* what;
    std::function<std::shared_ptr<Texture>()> make;
    bool keepsPixels;
  } cases[] = {
      {"image", [] { return Checker(); }, true},
      {"png", [] { return Texture::Decode(CheckerImage().EncodePNG(), "checker.png"); }, false},
      {"svg",
       [&] {
         return Texture::Decode({reinterpret_cast<const uint8_t*>(svg.data()), svg.size()},
                                "corner.svg");
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto first = RenderDevice::CreateHeadless(64, 48);
    ASSERT_TRUE(first);
    // Decoded off the main thread, as the loader does.
    std::shared_ptr<Texture> tex;
    // Joining at once means tex is fully written before the main thread reads it.
    std::thread([&] { tex = c.make(); }).join();
    ASSERT_TRUE(tex);
    // Keeps the drawn raster alive after its DrawList is gone, so its pixel storage can be
    // examined after the draw.
    std::shared_ptr<TextureRaster> drawn;
    auto drawAndSample = [&](RenderDevice& d) {
      DrawList list;
      list.AddQuad(tex.get(), Rect(0, 0, 64, 48), kFullUv, kWhite);
      d.Clear(kBackground.ToColor());
      d.Draw(list);
      drawn = list.batches().front().raster;
      // Pixel (8, 40) falls in the top-left quarter, which is red in the checker and in the SVG
      // alike.
      return d.ReadPixels().GetScreenPixel(8, 40);
    };
    EXPECT_EQ(drawAndSample(*first), kRed);
    EXPECT_EQ(drawn->holdsPixels(), c.keepsPixels);
    // Vector art drawn larger than its own size keeps only the raster it is drawn with.
    EXPECT_EQ(tex->CachedRasterCount(), 1u);
    // Drawing again after Recreate has to work from the same texture object, even when its pixels
    // were let go after the first upload.
    ASSERT_TRUE(first->Recreate());
    EXPECT_EQ(drawAndSample(*first), kRed);
    // The first device goes while tex and its raster are still held, so the texture has to outlive
    // it and then draw on the next one.
    first.reset();
    auto other = RenderDevice::CreateHeadless(64, 48);
    ASSERT_TRUE(other);
    EXPECT_EQ(drawAndSample(*other), kRed);
    EXPECT_EQ(drawn->holdsPixels(), c.keepsPixels);
    // Drops the extra reference first; otherwise the raster would live on past tex and be released
    // only after the device, as locals are destroyed in reverse order.
    drawn.reset();
    tex.reset();  // destroyed while its device lives
  }
}

TEST(RenderDeviceSvg, LargeDrawsStaySharp) {
  // A 10 px circle drawn 8x: stretching its own raster would leave 8 px of
  // blurred rim; a fresh rasterisation leaves about one.
  const std::string svg = R"(<svg xmlns="http://www.w3.org/2000/svg" width="10" height="10">)"
                          R"(<circle cx="5" cy="5" r="4.5" fill="#ff0000"/></svg>)";
  auto tex = Texture::Decode({reinterpret_cast<const uint8_t*>(svg.data()), svg.size()}, "c.svg");
  ASSERT_TRUE(tex);
  Sprite sprite(tex, 1.0f);                   // 10 units across
  OrthoCamera cam{{0, 0, -10}, 6, {96, 96}};  // 8 px per unit
  auto device = RenderDevice::CreateHeadless(96, 96);
  DrawList list;
  list.AddSprite(sprite, glm::mat4(1), Color::White(), false, false, cam);
  device->Clear(Color::Black());
  device->Draw(list);
  Image frame = device->ReadPixels();
  int partial = 0, full = 0;
  for (int x = 0; x < 96; ++x) {
    uint8_t r = frame.GetScreenPixel(x, 48).r;
    // Counts rim pixels, roughly 10% to 90% red. Two edges of at most two pixels each give the
    // limit of 4.
    if (r > 25 && r < 230) ++partial;
    if (r >= 230) ++full;
  }
  EXPECT_LE(partial, 4);
  // The circle is 9 units across at 8 px per unit, so the middle row crosses 72 px of it.
  EXPECT_NEAR(full, 72, 3);
}

TEST(RenderDeviceWindow, OpensOnTheDummyDriver) {
  auto device = RenderDevice::CreateWindow({"test", 320, 200, false, false, false});
  // A machine without a usable display skips the test instead of failing it.
  if (!device) GTEST_SKIP() << "no window can be opened here";
  EXPECT_FALSE(device->isHeadless());
  EXPECT_EQ(device->OutputSize(), glm::ivec2(320, 200));
  device->Clear(Color::Blue());
  // Read before Present, since SDL does not promise what the back buffer holds afterwards.
  EXPECT_EQ(device->ReadPixels().GetScreenPixel(10, 10), kBlue);
  device->Present();
}

}  // namespace
}  // namespace qv
