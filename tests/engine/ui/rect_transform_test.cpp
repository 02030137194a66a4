/*
 * Checks how anchors, offsets, pivot and canvas scale combine into a screen rect. Sizes and
 * offsets are in canvas units and become pixels when multiplied by the canvas scale, while anchors
 * are fractions of the parent's rect. One parameterised test repeats the same layout over several
 * screen shapes. Other tests change the screen, the transform or the rect itself, then read back
 * the screen rect or the anchored values behind it.
 */
#include "engine/ui/rect_transform.h"

#include <gtest/gtest.h>

#include "tests/engine/ui/ui_test_util.h"

namespace qv::ui {
namespace {

using test::UiWorld;

void ExpectRect(const Rect& got, const Rect& want, const char* what) {
  EXPECT_NEAR(got.x, want.x, 0.01f) << what;
  EXPECT_NEAR(got.y, want.y, 0.01f) << what;
  EXPECT_NEAR(got.width, want.width, 0.01f) << what;
  EXPECT_NEAR(got.height, want.height, 0.01f) << what;
}

struct ScreenCase {
  int width, height;
  float match;
  // The expected canvas scale. The expected rects are built from it, not from the value the canvas
  // reports.
  float scale;
};

class CanvasScaling : public UiWorld, public ::testing::WithParamInterface<ScreenCase> {};

// The same layout on every screen shape: a stretched panel inset 20 units, a button
// stuck to the top-right corner, a box in the centre and a bar stretched across the middle.
TEST_P(CanvasScaling, AnchoredAndStretchedRectsFollowTheScreen) {
  const ScreenCase& c = GetParam();
  Screen::SetSize(c.width, c.height);
  auto* canvas = MakeCanvas();
  canvas->GetComponent<CanvasScaler>()->matchWidthOrHeight = c.match;
  auto* panel = MakeStretched("Panel", canvas, 20);
  auto* corner = MakeRect("Corner", canvas, {1, 1}, {-10, -10}, {100, 50});
  // With the pivot at the box's top-right corner the offset of -10 applies to that corner, so its
  // left edge is 110 units from the screen's right side and its bottom 60 below the top.
  corner->GetComponent<RectTransform>()->SetPivot({1, 1});
  auto* centre = MakeRect("Centre", canvas, {0.5f, 0.5f}, {0, 0}, {400, 300});
  auto* bar = GameObject::Create("Bar", panel->transform());
  auto* barRt = bar->AddComponent<RectTransform>();
  barRt->SetAnchorMin({0, 0.5f});
  barRt->SetAnchorMax({1, 0.5f});
  // On the stretched x axis the size is relative to the anchors: 40 less than the panel, 20 at
  // either end. With the panel's own inset of 20 the bar starts 40 units in. On y both anchors are
  // 0.5, so 80 is the actual height.
  barRt->SetSizeDelta({-40, 80});

  float s = c.scale;
  float w = float(c.width), h = float(c.height);
  EXPECT_NEAR(canvas->GetComponent<Canvas>()->scaleFactor(), s, 1e-4f);
  ExpectRect(canvas->GetComponent<RectTransform>()->ScreenRect(), {0, 0, w, h}, "canvas");
  ExpectRect(panel->GetComponent<RectTransform>()->ScreenRect(),
             {20 * s, 20 * s, w - 40 * s, h - 40 * s}, "panel");
  ExpectRect(corner->GetComponent<RectTransform>()->ScreenRect(),
             {w - 110 * s, h - 60 * s, 100 * s, 50 * s}, "corner");
  ExpectRect(centre->GetComponent<RectTransform>()->ScreenRect(),
             {w / 2 - 200 * s, h / 2 - 150 * s, 400 * s, 300 * s}, "centre");
  ExpectRect(barRt->ScreenRect(), {40 * s, h / 2 - 40 * s, w - 80 * s, 80 * s}, "bar");
}

INSTANTIATE_TEST_SUITE_P(
    Screens, CanvasScaling,
    ::testing::Values(ScreenCase{1920, 1080, 0.0f, 1.0f}, ScreenCase{1280, 720, 0.5f, 2.0f / 3.0f},
                      // 2:1 fitting the width scales up; fitting the height keeps 1.
                      ScreenCase{2160, 1080, 0.0f, 1.125f}, ScreenCase{2160, 1080, 1.0f, 1.0f},
                      ScreenCase{2160, 1080, 0.5f, 1.0606602f},
                      // 4:3 the other way round.
                      ScreenCase{1440, 1080, 0.0f, 0.75f}, ScreenCase{1440, 1080, 1.0f, 1.0f},
                      ScreenCase{1024, 768, 0.5f, 0.6158403f}));

TEST_F(UiWorld, ExpandAndShrinkPickTheSmallerAndTheLargerRatio) {
  CanvasScaler scaler;
  scaler.screenMatchMode = CanvasScaler::ScreenMatchMode::Expand;
  // The ratios are 2160 / 1920 = 1.125 and 1080 / 1080 = 1, so Expand gives 1 here and Shrink
  // gives 1.125 below.
  EXPECT_FLOAT_EQ(scaler.ComputeScaleFactor({2160, 1080}), 1.0f);
  EXPECT_FLOAT_EQ(scaler.ComputeScaleFactor({1440, 1080}), 0.75f);
  scaler.screenMatchMode = CanvasScaler::ScreenMatchMode::Shrink;
  EXPECT_FLOAT_EQ(scaler.ComputeScaleFactor({2160, 1080}), 1.125f);
  // In this mode the screen size and the match mode drop out and the factor set by hand is
  // returned.
  scaler.uiScaleMode = CanvasScaler::ScaleMode::ConstantPixelSize;
  scaler.scaleFactor = 2;
  EXPECT_FLOAT_EQ(scaler.ComputeScaleFactor({2160, 1080}), 2.0f);
}

TEST_F(UiWorld, ResizingTheScreenKeepsAnchoredOffsets) {
  auto* canvas = MakeCanvas();
  auto* corner = MakeRect("Corner", canvas, {1, 0}, {-100, 50}, {80, 40});
  auto* rt = corner->GetComponent<RectTransform>();
  EXPECT_NEAR(rt->ScreenCenter().x, 1820, 0.01f);
  Screen::SetSize(2160, 1080);
  // Matching the height keeps the scale at 1, so the centre is at 2160 - 100. Matching the width
  // would give a scale of 1.125 and a centre at 2047.5.
  canvas->GetComponent<CanvasScaler>()->matchWidthOrHeight = 1;
  EXPECT_NEAR(rt->ScreenCenter().x, 2060, 0.01f);
  EXPECT_NEAR(rt->ScreenCenter().y, 50, 0.01f);
  EXPECT_EQ(rt->anchoredPosition(), glm::vec2(-100, 50));
}

TEST_F(UiWorld, MovingTheTransformMovesTheAnchoredPosition) {
  // Game code puts markers at screen points with transform.position, as Unity allows.
  auto* canvas = MakeCanvas();
  Screen::SetSize(960, 540);  // canvas scale 0.5
  auto* marker = MakeRect("Marker", canvas, {0.5f, 0.5f}, {0, 0}, {50, 50});
  auto* rt = marker->GetComponent<RectTransform>();
  marker->transform()->SetPosition({480 + 100, 270 - 50, 0});
  // The marker was moved by 100 and -50 pixels; divided by the scale of 0.5 that is 200 and -100
  // units.
  EXPECT_NEAR(rt->anchoredPosition().x, 200, 1e-3f);
  EXPECT_NEAR(rt->anchoredPosition().y, -100, 1e-3f);
  Screen::SetSize(1920, 1080);  // the marker keeps its place relative to the anchor
  EXPECT_NEAR(rt->ScreenCenter().x, 960 + 200, 1e-3f);
  EXPECT_NEAR(rt->ScreenCenter().y, 540 - 100, 1e-3f);
}

TEST_F(UiWorld, PivotAndEdgeInsetsPlaceTheRect) {
  auto* canvas = MakeCanvas();
  auto* item = MakeRect("Item", canvas, {0.5f, 0.5f}, {0, 0}, {100, 100});
  auto* rt = item->GetComponent<RectTransform>();
  // Each of these two calls fixes one axis and ties its anchor to the named edge, so together they
  // pin the rect to the canvas's top-left corner.
  rt->SetInsetAndSizeFromParentEdge(RectTransform::Edge::Top, 30, 200);
  rt->SetInsetAndSizeFromParentEdge(RectTransform::Edge::Left, 10, 300);
  ExpectRect(rt->ScreenRect(), {10, 1080 - 30 - 200, 300, 200}, "inset");
  // The anchored position is unchanged but now refers to the lower-left corner, so that corner
  // lands on the old centre, (160, 950).
  rt->SetPivot({0, 0});  // the rect moves round the new pivot
  ExpectRect(rt->ScreenRect(), {10 + 150, 1080 - 230 + 100, 300, 200}, "pivot");
  // The anchor is at (0, 1080) and the upper-right corner at (460, 1150). Moving the lower-left
  // corner onto the anchor leaves a size of 460 by 70.
  rt->SetOffsetMin({0, 0});
  EXPECT_EQ(rt->sizeDelta(), glm::vec2(460, 70));  // the upper-right corner stays
}

TEST_F(UiWorld, ScaleAndRotationOfTheTransformApplyToTheCorners) {
  auto* canvas = MakeCanvas();
  auto* box = MakeRect("Box", canvas, {0.5f, 0.5f}, {0, 0}, {200, 100});
  // Scaling works around the pivot in the centre: 200 * 1.125 = 225, half of it on either side of
  // 960.
  box->transform()->SetLocalScale({1.125f, 1, 1});  // SmartScale on a 2:1 screen
  ExpectRect(box->GetComponent<RectTransform>()->ScreenRect(), {960 - 112.5f, 490, 225, 100},
             "scaled");
  box->transform()->SetLocalEulerAngles({0, 0, 90});
  auto* rt = box->GetComponent<RectTransform>();
  // After the quarter turn the box reaches 112.5 up and down but 50 sideways. The point 100 above
  // is therefore inside, and the one 100 to the right, which was inside before the turn, is
  // outside.
  EXPECT_TRUE(rt->ContainsScreenPoint({960, 540 + 100}));
  EXPECT_FALSE(rt->ContainsScreenPoint({960 + 100, 540}));
}

}  // namespace
}  // namespace qv::ui
