#include "engine/ui/scroll_rect.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/core/instantiate.h"
#include "engine/ui/button.h"
#include "engine/ui/content_size_fitter.h"
#include "engine/ui/rect_mask_2d.h"
#include "engine/ui/scrollbar.h"
#include "engine/ui/vertical_layout_group.h"
#include "tests/engine/ui/ui_test_util.h"

namespace qv::ui {
namespace {

// A 400x400 list in the middle of the screen, ten 100-unit items tall, built
// the way the game builds its lists: a template item cloned under the content.
class ScrollRectTest : public test::UiWorld {
 protected:
  void SetUp() override {
    UiWorld::SetUp();
    auto* canvas = MakeCanvas();
    auto* view = MakeImage("Scroll View", canvas, {0.5f, 0.5f}, {0, 0}, {400, 400});
    scroll = view->AddComponent<ScrollRect>();
    auto* viewport = MakeStretched("Viewport", view);
    viewport->AddComponent<RectMask2D>();
    auto* content = GameObject::Create("Content", viewport->transform());
    contentRt = content->AddComponent<RectTransform>();
    contentRt->SetAnchorMin({0, 1});
    contentRt->SetAnchorMax({1, 1});
    contentRt->SetPivot({0.5f, 1});
    contentRt->SetSizeDelta({0, 0});
    contentRt->SetAnchoredPosition({0, 0});
    auto* group = content->AddComponent<VerticalLayoutGroup>();
    group->childControlHeight = false;
    group->childForceExpandHeight = false;
    content->AddComponent<ContentSizeFitter>()->verticalFit =
        ContentSizeFitter::FitMode::PreferredSize;
    scroll->content = contentRt;
    scroll->viewport = viewport->GetComponent<RectTransform>();
    scroll->horizontal = false;

    auto* item = MakeImage("Item", content, {0.5f, 0.5f}, {0, 0}, {400, 100});
    item->AddComponent<Button>()->onClick.AddListener([this] { ++clicks; });
    item->SetActive(false);
    for (int i = 0; i < 10; ++i) {
      GameObject* copy = Instantiate(item, content->transform());
      copy->name = "Item" + std::to_string(i);
      copy->SetActive(true);
      copy->GetComponent<Button>()->onClick.AddListener([this] { ++clicks; });
    }
    Frame();
  }
  float ContentY() { return contentRt->anchoredPosition().y; }

  static constexpr glm::vec2 kCentre{960, 540};
  ScrollRect* scroll = nullptr;
  RectTransform* contentRt = nullptr;
  int clicks = 0;
};

TEST_F(ScrollRectTest, ItemsLayOutInAColumnAndTheContentFitsThem) {
  EXPECT_FLOAT_EQ(contentRt->rect().height, 1000);
  auto* first = contentRt->transform()->Find("Item0")->gameObject()->GetComponent<RectTransform>();
  auto* last = contentRt->transform()->Find("Item9")->gameObject()->GetComponent<RectTransform>();
  EXPECT_FLOAT_EQ(first->ScreenRect().yMax(), 740);
  EXPECT_FLOAT_EQ(last->ScreenRect().yMin(), 740 - 1000);
}

TEST_F(ScrollRectTest, DraggingMovesTheContentAndItGlidesOnWithinItsBounds) {
  Input::PointerDown(kCentre);
  Frame();
  for (int i = 1; i <= 10; ++i) {
    Input::PointerMove(kCentre + glm::vec2(3, 30) * float(i));
    Frame();
  }
  // The first 30 pixels start the drag; the rest move the content.
  EXPECT_NEAR(ContentY(), 270, 0.01f);
  EXPECT_FLOAT_EQ(contentRt->anchoredPosition().x, 0) << "a vertical list does not move sideways";
  Input::PointerUp(kCentre + glm::vec2(30, 300));
  Frame();
  EXPECT_GT(scroll->velocity().y, 100);
  float released = ContentY();
  Frame(5);
  EXPECT_GT(ContentY(), released) << "inertia";
  Frame(300);
  EXPECT_EQ(scroll->velocity(), glm::vec2(0.0f));
  EXPECT_GE(ContentY(), 0);
  EXPECT_LE(ContentY(), 600.5f);
}

TEST_F(ScrollRectTest, PulledPastTheEndItSpringsBack) {
  Drag(kCentre, kCentre + glm::vec2(0, -300), 10);  // the top of the list pulled down
  float pulled = ContentY();
  EXPECT_LT(pulled, 0);
  EXPECT_GT(pulled, -270) << "the rubber band gives less than the pointer moved";
  Frame(120);
  EXPECT_NEAR(ContentY(), 0, 0.5f);

  scroll->movementType = ScrollRect::MovementType::Clamped;
  Drag(kCentre, kCentre + glm::vec2(0, -300), 10);
  EXPECT_NEAR(ContentY(), 0, 0.01f);
}

// Snapping to the items' stride: wherever a drag or fling leaves the list, it comes to
// rest a whole number of items from the top, or at the bottom end.
class SnappingScrollRectTest : public ScrollRectTest {
 protected:
  void SetUp() override {
    ScrollRectTest::SetUp();
    scroll->snapInterval = {0, 100};
  }
  // Press, move up by `travel` over `frames` frames, hold still until the pointer's speed
  // is gone when `hold`, release.
  void Pull(float travel, bool hold, int frames = 10) {
    Input::PointerDown(kCentre);
    Frame();
    for (int i = 1; i <= frames; ++i) {
      Input::PointerMove(kCentre + glm::vec2(0, travel * float(i) / float(frames)));
      Frame();
    }
    if (hold) Frame(60);
    released = ContentY();
    Input::PointerUp(kCentre + glm::vec2(0, travel));
    Frame();
  }
  float Settled() {
    Frame(240);
    EXPECT_EQ(scroll->velocity(), glm::vec2(0.0f));
    return ContentY();
  }
  static bool OnStride(float y) { return std::abs(y - 100 * std::round(y / 100)) < 0.01f; }
  float released = 0;
};

TEST_F(SnappingScrollRectTest, AHeldDragSettlesOnTheNearerItem) {
  // The first 30 pixels start the drag.
  const struct {
    float travel, rest;
  } cases[] = {{150, 100}, {210, 200}, {190, 200}, {300, 300}, {-200, 0}, {900, 600}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.travel);
    scroll->SetVerticalNormalizedPosition(1.0f);
    Pull(c.travel, true);
    EXPECT_NEAR(Settled(), c.rest, 0.01f) << "released at " << released;
  }
}

TEST_F(SnappingScrollRectTest, AFlingGlidesOnAndRestsOnAnItemWithinTheList) {
  Pull(150, false);
  EXPECT_GT(scroll->velocity().y, 100);
  const float rest = Settled();
  EXPECT_GT(rest, released + 50) << "the fling carries the list on";
  EXPECT_TRUE(OnStride(rest)) << rest;
  EXPECT_LE(rest, 600.0f);

  // Flung hard down from near the top, it rests at the top rather than springing past it.
  Pull(-150, false);
  EXPECT_NEAR(Settled(), 0.0f, 0.01f);
}

TEST_F(SnappingScrollRectTest, TheFarEndIsARestingPlaceOffTheStride) {
  // A 450-unit view over 1000 units: the bottom end rests at 550, no multiple of 100.
  scroll->GetComponent<RectTransform>()->SetSizeDelta({400, 450});
  Frame();
  Pull(1200, false);
  EXPECT_NEAR(Settled(), 550.0f, 0.01f);
  Pull(-80, true);  // back a little: nearer 500 than 550
  EXPECT_NEAR(Settled(), 500.0f, 0.01f);
}

TEST_F(SnappingScrollRectTest, ATouchThatStopsTheGlideStillRestsOnAnItem) {
  Pull(150, false);
  Frame(3);
  Click(kCentre);
  const float rest = Settled();
  EXPECT_TRUE(OnStride(rest)) << rest;
}

// Paging: a page a stride (the view's 400 units here), and a release turns at most one
// page — on a flick or a pull of a fifth of a page, back otherwise — however hard flung.
TEST_F(SnappingScrollRectTest, APagedListTurnsOnePageAReleaseOnAFlickOrAFifthOfAPage) {
  scroll->snapInterval = {0, 400};
  scroll->flickPages = true;
  const struct {
    float start, travel;
    bool hold;
    int frames;
    float rest;
  } cases[] = {
      {0, 90, true, 10, 0},       // 60 units held: a small pull springs back
      {0, 130, true, 10, 400},    // 100 units held: past a fifth, on to the next page
      {0, 90, false, 3, 400},     // a short quick flick turns the page
      {0, 90, false, 30, 0},      // as short but slow: back
      {0, 1500, false, 10, 400},  // flung hard: still one page
      {400, -90, false, 3, 0},    // flicked back
      {400, -300, true, 10, 0},   // pulled back and held
      {400, 200, true, 10, 600},  // the last page ends short of a stride: the far end
      {0, -150, false, 3, 0},     // nothing before the first page
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.start) + " by " + std::to_string(c.travel));
    scroll->StopMovement();
    contentRt->SetAnchoredPosition({0, c.start});
    Frame();
    Pull(c.travel, c.hold, c.frames);
    EXPECT_NEAR(Settled(), c.rest, 0.01f)
        << "released at " << released << ", " << scroll->velocity().y << "/s";
  }
}

TEST_F(ScrollRectTest, ADragStartedOnAnItemDoesNotClickIt) {
  Drag(kCentre, kCentre + glm::vec2(0, 200), 10);
  EXPECT_EQ(clicks, 0);
  Frame(300);
  Click(kCentre);
  EXPECT_EQ(clicks, 1);
}

TEST_F(ScrollRectTest, NormalizedPositionRunsFromBottomToTop) {
  EXPECT_NEAR(scroll->verticalNormalizedPosition(), 1.0f, 1e-4f);
  scroll->SetVerticalNormalizedPosition(0.0f);
  EXPECT_NEAR(ContentY(), 600, 0.01f);
  scroll->SetVerticalNormalizedPosition(0.5f);
  EXPECT_NEAR(ContentY(), 300, 0.01f);
  contentRt->SetAnchoredPosition({0, 150});  // set directly, as the hero list does
  EXPECT_NEAR(scroll->verticalNormalizedPosition(), 0.75f, 1e-4f);
}

TEST_F(ScrollRectTest, AScrollbarFollowsAndDrivesTheList) {
  auto* bar = MakeImage("Scrollbar", scroll->gameObject(), {1, 0.5f}, {20, 0}, {20, 400});
  auto* area = MakeStretched("Sliding Area", bar);
  auto* handle = MakeStretched("Handle", area);
  handle->AddComponent<Image>();
  auto* sb = bar->AddComponent<Scrollbar>();
  sb->direction = Scrollbar::Direction::BottomToTop;
  sb->handleRect = handle->GetComponent<RectTransform>();
  scroll->SetEnabled(false);
  scroll->verticalScrollbar = sb;
  scroll->SetEnabled(true);
  Frame();
  EXPECT_NEAR(sb->size, 0.4f, 1e-3f);
  EXPECT_NEAR(sb->value(), 1.0f, 1e-3f);
  sb->SetValue(0.0f);
  EXPECT_NEAR(ContentY(), 600, 0.01f);
  Frame();
  EXPECT_NEAR(handle->GetComponent<RectTransform>()->ScreenRect().yMin(), 340, 0.5f);
}

}  // namespace
}  // namespace qv::ui
