// A demo screen drawn headless: Chinese text with markup, buttons, a
// clipped scroll list, a sliced panel, an input field. The frame is saved as
// ui_demo.png in the build directory to be looked at.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "engine/core/instantiate.h"
#include "engine/render/image.h"
#include "engine/render/render_device.h"
#include "engine/render/render_system.h"
#include "engine/ui/button.h"
#include "engine/ui/content_size_fitter.h"
#include "engine/ui/font_cache.h"
#include "engine/ui/input_field.h"
#include "engine/ui/mask.h"
#include "engine/ui/rect_mask_2d.h"
#include "engine/ui/scroll_rect.h"
#include "engine/ui/text.h"
#include "engine/ui/ui_system.h"
#include "engine/ui/vertical_layout_group.h"
#include "tests/engine/ui/ui_test_util.h"

namespace qv::ui {
namespace {

// Draws a whole demo screen without a window and judges it mainly by counting or sampling pixels
// in the finished frame. The fixture gives each test a fresh world: SetUp attaches a headless
// device, then builds the screen, and Render ticks the world and reads the device's pixels back.
// Element rects come from ScreenRect in the same screen pixels, with y growing upwards, so they
// can be used directly to pick the area to examine. Tests needing extra elements put them on a
// second canvas sorted above the demo. Text scale, translator, layout count and font cache are
// shared by all texts, so tests restore them or compare with a baseline.
const Color kBackground = Color::FromBytes(30, 40, 70);
const Color kButton = Color::FromBytes(40, 160, 80);
const Color kItem = Color::FromBytes(200, 120, 40);
const Color kBorder = Color::FromBytes(250, 220, 60);
const Color kFill = Color::FromBytes(70, 90, 150);

// A square picture with a frame 8 pixels wide: shows whether slicing keeps the frame thin.
std::shared_ptr<Sprite> FramedSprite() {
  qv::Image pixels(32, 32, Color32(kFill));
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x)
      if (x < 8 || y < 8 || x >= 24 || y >= 24) pixels.SetPixel(x, y, Color32(kBorder));
  return std::make_shared<Sprite>(Texture::FromImage(pixels));
}

// The centre at 31.5 lies between the two middle pixels, which keeps the disc symmetric. Radius 30
// fills columns 2 to 61 at its widest, leaving a rim of two untouched pixels on each side. The
// disc is white so that an Image's colour alone decides how it looks.
std::shared_ptr<Sprite> DiscSprite() {
  qv::Image pixels(64, 64);
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x)
      if ((x - 31.5f) * (x - 31.5f) + (y - 31.5f) * (y - 31.5f) < 30 * 30)
        pixels.SetPixel(x, y, Color32(255, 255, 255));
  return std::make_shared<Sprite>(Texture::FromImage(pixels));
}

// Counts the pixels of `r` that satisfy `pred`. Edges are truncated to whole pixels and the upper
// ones are excluded, so two rects sharing an edge do not count a pixel twice. An empty rect gives
// 0. Nothing is clamped to the image here, so callers pass rects that lie on the screen.
int Count(const qv::Image& img, const Rect& r, const std::function<bool(Color32)>& pred) {
  int n = 0;
  for (int y = int(r.yMin()); y < int(r.yMax()); ++y)
    for (int x = int(r.xMin()); x < int(r.xMax()); ++x)
      if (pred(img.GetScreenPixel(x, y))) ++n;
  return n;
}

// Compares red, green and blue separately and ignores alpha. The tolerance is inclusive: with the
// default 6, kButton (40, 160, 80) matches (46, 154, 80) but not (47, 160, 80).
bool Near(Color32 a, Color b, int tolerance = 6) {
  Color32 c(b);
  return std::abs(a.r - c.r) <= tolerance && std::abs(a.g - c.g) <= tolerance &&
         std::abs(a.b - c.b) <= tolerance;
}

class UiRenderTest : public test::UiWorld {
 protected:
  void SetUp() override {
    UiWorld::SetUp();
    // The base class has just set the screen to 1920x1080; the device here is 1280x720, so one
    // canvas unit covers 2/3 of a pixel. The pixel offsets in the tests are multiplied by the
    // canvas scale for that reason.
    auto device = RenderDevice::CreateHeadless(1280, 720);
    ASSERT_TRUE(device);
    world.GetSystem<RenderSystem>().SetDevice(std::move(device));
    BuildScreen();
  }

  // The text gets a child of its own stretched over `parent`, so the parent's rect is the area the
  // text wraps and aligns in, and the parent can carry an Image as well.
  Text* AddText(GameObject* parent, const std::string& name, const std::string& s, int size,
                TextAnchor align, Color c = Color::White()) {
    auto* t = MakeStretched(name, parent)->AddComponent<Text>();
    t->text = s;
    t->fontSize = size;
    t->alignment = align;
    t->color = c;
    return t;
  }

  // Positions are offsets of an element's centre from its anchor, in canvas units. A button at
  // {300, 110} from the bottom-left corner and 360 wide therefore starts at 300 - 180 = 120, a
  // number the aspect test relies on. Paths such as "UIRoot/ButtonStart" are looked up by the
  // tests, so renaming an object here breaks them.
  void BuildScreen() {
    auto* canvas = MakeCanvas("UIRoot");
    canvas->GetComponent<CanvasScaler>()->matchWidthOrHeight = 0.5f;
    auto* bg = MakeStretched("Background", canvas);
    // The background is the first child, so everything added to the canvas later is drawn over it.
    bg->AddComponent<Image>()->color = kBackground;

    auto* titleBox = MakeRect("Title", canvas, {0.5f, 1}, {-200, -90}, {1200, 120});
    title = AddText(titleBox, "Text", "弓箭对决 · 选择关卡", 72, TextAnchor::MiddleCenter);

    auto* lineBox = MakeRect("Coins", canvas, {0.5f, 1}, {-200, -200}, {1200, 80});
    coins =
        AddText(lineBox, "Text", "获得金币: <color=#FF8E00>30</color> + <color=#FF8E00>30</color>",
                48, TextAnchor::MiddleCenter);
    auto* deadBox = MakeRect("Dead", canvas, {0.5f, 1}, {-200, -290}, {1200, 80});
    AddText(deadBox, "Text", "<color=red>英 雄 战 死</color>", 48, TextAnchor::MiddleCenter);

    auto* hintBox = MakeRect("Hint", canvas, {0, 0}, {400, 330}, {640, 260});
    hint = AddText(
        hintBox, "Text",
        "合理调整角度力度，可提高命中率！弓箭是抛物线轨迹，瞄准时可抬高点! Headshots kill in one.",
        40, TextAnchor::UpperLeft, Color::FromBytes(230, 230, 230));

    auto* start = MakeImage("ButtonStart", canvas, {0, 0}, {300, 110}, {360, 120}, kButton);
    start->AddComponent<Button>();
    AddText(start, "Text", "开始游戏", 56, TextAnchor::MiddleCenter);
    auto* back = MakeImage("ButtonBack", canvas, {0, 0}, {720, 110}, {300, 120}, kButton);
    back->AddComponent<Button>()->interactable = false;
    AddText(back, "Text", "返回", 56, TextAnchor::MiddleCenter);

    auto* panel = MakeImage("Panel", canvas, {0, 1}, {230, -420}, {300, 100});
    sliced = panel->GetComponent<Image>();
    sliced->sprite = FramedSprite();
    sliced->type = Image::Type::Sliced;
    sliced->spriteBorder = glm::vec4(8);
    // White leaves the sprite's own kBorder and kFill unchanged, which lets the test compare
    // pixels with those constants.
    sliced->color = Color::White();

    auto* field = MakeImage("InputField", canvas, {0, 1}, {680, -420}, {500, 100}, Color::White());
    auto* fieldText = AddText(field, "Text", "", 44, TextAnchor::MiddleLeft, Color::Black());
    auto* placeholder = AddText(field, "Placeholder", "请输入昵称", 44, TextAnchor::MiddleLeft,
                                Color::FromBytes(150, 150, 150));
    // Both texts are made before the field is wired to them: one shows what is typed, the other is
    // the hint for an empty field.
    auto* input = field->AddComponent<InputField>();
    input->textComponent = fieldText;
    input->placeholder = placeholder;

    // The list: 8 items cloned from a template into a column, scrolled part way.
    auto* view = MakeImage("Scroll View", canvas, {1, 0.5f}, {-330, -60}, {560, 620},
                           Color::FromBytes(20, 25, 45));
    list = view->AddComponent<ScrollRect>();
    auto* viewport = MakeStretched("Viewport", view, 10);
    viewport->AddComponent<RectMask2D>();
    // Built by hand because MakeRect pins both anchors to one point. The content spans the
    // viewport's width and hangs from its top edge, so with the pivot at the top it grows
    // downwards as items are added.
    auto* content = GameObject::Create("Content", viewport->transform());
    auto* crt = content->AddComponent<RectTransform>();
    crt->SetAnchorMin({0, 1});
    crt->SetAnchorMax({1, 1});
    crt->SetPivot({0.5f, 1});
    crt->SetSizeDelta({0, 0});
    auto* group = content->AddComponent<VerticalLayoutGroup>();
    group->spacing = 10;
    // Items keep their own height of 130 instead of being resized by the group. The eight active
    // copies need 8 * 130 + 7 * 10 = 1110 units, and the fitter gives the content its preferred
    // height. The viewport is 620 - 2 * 10 = 600 high, so there are 510 units to scroll.
    group->childControlHeight = false;
    group->childForceExpandHeight = false;
    content->AddComponent<ContentSizeFitter>()->verticalFit =
        ContentSizeFitter::FitMode::PreferredSize;
    list->content = crt;
    list->viewport = viewport->GetComponent<RectTransform>();

    auto* item = MakeImage("LevelBoard", content, {0.5f, 0.5f}, {0, 0}, {540, 130}, kItem);
    auto* icon = MakeImage("ImageIcon", item, {0, 0.5f}, {70, 0}, {100, 100},
                           Color::FromBytes(80, 200, 255));
    icon->GetComponent<Image>()->sprite = DiscSprite();
    auto* name = MakeRect("TextName", item, {0, 0.5f}, {320, 0}, {360, 110});
    AddText(name, "Text", "", 44, TextAnchor::MiddleLeft);
    // The template stays in the content as child 0 but is switched off, so it is not drawn. Each
    // copy has to be switched on again, and the first visible item is child 1.
    item->SetActive(false);
    const char* names[] = {"第一关 林间", "第二关 山谷", "第三关 雪原", "第四关 沙漠",
                           "第五关 城堡", "第六关 火山", "第七关 海岛", "第八关 天空"};
    for (const char* n : names) {
      GameObject* copy = Instantiate(item, content->transform());
      copy->SetActive(true);
      // The path is relative to the copy, so each clone's own label is changed and the template's
      // stays empty.
      copy->transform()->Find("TextName/Text")->gameObject()->GetComponent<Text>()->text = n;
    }
    // Moving the content up by 75 units puts 75 of the first item's 130 above the viewport and
    // leaves 55 in view.
    crt->SetAnchoredPosition({0, 75});  // the top item is cut by the viewport
  }

  // A few frames, so tints that fade (the disabled button) have settled.
  qv::Image Render() {
    // Eight ticks of 1/60 s make about 0.13 s. The pixels are read only after the last of them.
    Frame(8);
    return world.GetSystem<RenderSystem>().device()->ReadPixels();
  }

  // Set by BuildScreen for tests that change these elements later. The world owns the objects and
  // TearDown clears it, so the fixture must not delete them.
  Text* title = nullptr;
  Text* coins = nullptr;
  Text* hint = nullptr;
  Image* sliced = nullptr;
  ScrollRect* list = nullptr;
};

// Checks the demo frame area by area. Single pixels serve for flat colours; text is checked by
// counting, since glyph edges are blended and their exact positions depend on the font.
TEST_F(UiRenderTest, DemoScreenDrawsTextButtonsAndAClippedList) {
  qv::Image frame = Render();
  auto file = std::filesystem::path(QV_BINARY_DIR) / "ui_demo.png";
  ASSERT_TRUE(frame.SavePNG(file)) << file;

  // Background, button body away from its label.
  EXPECT_TRUE(Near(frame.GetScreenPixel(5, 5), kBackground));
  auto rectOf = [](const char* path) {
    return GameObject::Find(path)->GetComponent<RectTransform>()->ScreenRect();
  };
  Rect start = rectOf("UIRoot/ButtonStart");
  // Four pixels in from the corner is inside the button's body but far from its centred label.
  EXPECT_TRUE(Near(frame.GetScreenPixel(int(start.xMin()) + 4, int(start.yMin()) + 4), kButton));
  // The disabled button is dimmed by its tint.
  Rect back = rectOf("UIRoot/ButtonBack");
  EXPECT_FALSE(Near(frame.GetScreenPixel(int(back.xMin()) + 4, int(back.yMin()) + 4), kButton));

  // Labels: white glyph pixels on the button, orange in the coin line, red in the death line.
  auto white = [](Color32 c) { return c.r > 230 && c.g > 230 && c.b > 230; };
  EXPECT_GT(Count(frame, start, white), 200);
  // The markup colour FF8E00 is (255, 142, 0), hence the green range around 142. A fully covered
  // orange pixel cannot pass the red test used further down, which wants green below 40.
  auto orange = [](Color32 c) { return c.r > 220 && c.g > 110 && c.g < 170 && c.b < 60; };
  EXPECT_GT(Count(frame, rectOf("UIRoot/Coins"), orange), 100);
  EXPECT_GT(Count(frame, rectOf("UIRoot/Coins"), white), 300)
      << "the plain part keeps the text colour";
  auto red = [](Color32 c) { return c.r > 220 && c.g < 40 && c.b < 40; };
  EXPECT_GT(Count(frame, rectOf("UIRoot/Dead"), red), 300);
  EXPECT_EQ(Count(frame, rectOf("UIRoot/Coins"), red), 0);

  // The wrapped hint stays inside its box and uses several lines.
  Rect hintBox = rectOf("UIRoot/Hint");
  auto light = [](Color32 c) { return c.r > 180 && c.g > 180 && c.b > 180; };
  int inside = Count(frame, hintBox, light);
  EXPECT_GT(inside, 1000);
  // A strip 30 pixels wide just outside the right edge. Text that failed to wrap would run
  // straight into it.
  Rect right{hintBox.xMax(), hintBox.yMin(), 30, hintBox.height};
  EXPECT_EQ(Count(frame, right, light), 0) << "wrapped text does not run out of its rect";
  // A rect's y is its bottom edge, so half the height from there is the lower half.
  Rect lowerHalf{hintBox.x, hintBox.y, hintBox.width, hintBox.height / 2};
  EXPECT_GT(Count(frame, lowerHalf, light), 100) << "the hint wrapped onto lower lines";

  // Slicing keeps the frame at 8 sprite pixels however wide the panel is.
  Rect panel = rectOf("UIRoot/Panel");
  float s = GameObject::Find("UIRoot")->GetComponent<Canvas>()->scaleFactor();
  int midY = int(panel.center().y);
  // The frame is 8 units wide, so 4 units in must show the border and 16 units in the fill. Plain
  // stretching would widen the frame to 8/32 of the panel's 300 units, that is 75, and the second
  // sample would still hit the border.
  EXPECT_TRUE(Near(frame.GetScreenPixel(int(panel.xMin() + 4 * s), midY), kBorder));
  EXPECT_TRUE(Near(frame.GetScreenPixel(int(panel.xMin() + 16 * s), midY), kFill));
  EXPECT_TRUE(
      Near(frame.GetScreenPixel(int(panel.center().x), int(panel.yMax() - 4 * s)), kBorder));

  // The list: items inside the viewport, none above it although the first item reaches there.
  Rect viewport = rectOf("UIRoot/Scroll View/Viewport");
  auto item = [](Color32 c) { return Near(c, kItem, 10); };
  EXPECT_GT(Count(frame, viewport, item), 10000);
  // The viewport is inset by 10 units, about 6.7 pixels, so these 6 rows lie in the scroll view's
  // own margin. An unclipped first item would show there.
  Rect aboveView{viewport.x, viewport.yMax(), viewport.width, 6};
  EXPECT_EQ(Count(frame, aboveView, item), 0) << "the viewport clips the content";
  Rect firstItem = GameObject::Find("UIRoot/Scroll View/Viewport/Content")
                       ->transform()
                       ->GetChild(1)
                       ->gameObject()
                       ->GetComponent<RectTransform>()
                       ->ScreenRect();
  // Guards the clipping check above: without an item reaching past the edge, finding no item
  // pixels there would prove nothing. The scroll of 75 units is 50 pixels here, well over the 10
  // asked for.
  EXPECT_GT(firstItem.yMax(), viewport.yMax() + 10) << "the first item does reach above the view";
}

// The counters cover all texts and keep running, so the baseline is taken after a first Render has
// laid everything out. Each later step is measured against it.
TEST_F(UiRenderTest, AnUnchangedTextIsNotLaidOutAgain) {
  Render();
  uint64_t layouts = Text::layoutCount();
  uint64_t renders = FontCache::Instance().renderCount();
  // Two renders are sixteen frames; neither a layout nor a glyph may be added in any of them.
  Render();
  Render();
  EXPECT_EQ(Text::layoutCount(), layouts);
  EXPECT_EQ(FontCache::Instance().renderCount(), renders);

  coins->color = Color::FromBytes(255, 255, 0);  // a colour change only re-tints
  Render();
  EXPECT_EQ(Text::layoutCount(), layouts);

  // The new string needs exactly one layout, the title's own, and its characters have not been
  // drawn at this size before, so the font cache must render more glyphs.
  title->text = "无尽模式";
  Render();
  EXPECT_EQ(Text::layoutCount(), layouts + 1);
  EXPECT_GT(FontCache::Instance().renderCount(), renders);

  // 300 is within the 510 units the list can scroll, and it brings other items into view than
  // before.
  list->content->SetAnchoredPosition({0, 300});  // scrolling moves texts without re-layout
  Render();
  EXPECT_EQ(Text::layoutCount(), layouts + 1);
}

// The objects are kept while the device under them is replaced, so Render has to fit the same
// canvas to each new size. The scale is read again for every size because it changes with the
// aspect.
TEST_F(UiRenderTest, TheSameScreenLaysOutOnEveryAspect) {
  for (glm::ivec2 size : {glm::ivec2(1280, 720), glm::ivec2(1440, 720), glm::ivec2(960, 720)}) {
    world.GetSystem<RenderSystem>().SetDevice(RenderDevice::CreateHeadless(size.x, size.y));
    qv::Image frame = Render();
    auto file = std::filesystem::path(QV_BINARY_DIR) /
                ("ui_demo_" + std::to_string(size.x) + "x" + std::to_string(size.y) + ".png");
    frame.SavePNG(file);
    // The list sticks to the right edge, the start button to the bottom-left corner.
    Rect view = GameObject::Find("UIRoot/Scroll View")->GetComponent<RectTransform>()->ScreenRect();
    float s = GameObject::Find("UIRoot")->GetComponent<Canvas>()->scaleFactor();
    // The list's centre is 330 units left of the right edge and its half width is 280, which
    // leaves a gap of 50 units.
    EXPECT_NEAR(view.xMax(), float(size.x) - 50 * s, 0.5f) << size.x;
    Rect start =
        GameObject::Find("UIRoot/ButtonStart")->GetComponent<RectTransform>()->ScreenRect();
    // Centre 300 minus half of 360 gives 120 units from the left edge.
    EXPECT_NEAR(start.xMin(), 120 * s, 0.5f) << size.x;
    EXPECT_TRUE(Near(frame.GetScreenPixel(int(start.xMin()) + 3, int(start.yMin()) + 3), kButton))
        << size.x;
  }
}

}  // namespace
}  // namespace qv::ui

namespace qv::ui {
namespace {

// Typing goes to the focused field, so the click must come first, and the test stops if it did not
// focus. At size 44 the string's nine Chinese characters take about 396 units and its twelve Latin
// letters push it past the field's 500, so the text has to scroll to keep its end visible.
TEST_F(UiRenderTest, AFocusedFieldShowsItsCaretAndKeepsLongTextInside) {
  auto* field = GameObject::Find("UIRoot/InputField");
  Rect box = field->GetComponent<RectTransform>()->ScreenRect();
  Click(box.center());
  ASSERT_TRUE(field->GetComponent<InputField>()->isFocused());
  Input::TypeText("神箭手NoMiss神箭手NoMiss神箭手");
  qv::Image frame = Render();
  frame.SavePNG(std::filesystem::path(QV_BINARY_DIR) / "ui_input.png");
  // The background (30, 40, 70) fails on blue alone. The scroll view's backing (20, 25, 45) would
  // pass, but it lies far to the right of the strips examined.
  auto dark = [](Color32 c) { return c.r < 60 && c.g < 60 && c.b < 60; };  // not the background
  // The end of the text (and the caret after it) is in view at the right of the field...
  Rect rightEnd{box.xMax() - 40, box.yMin(), 40, box.height};
  EXPECT_GT(Count(frame, rightEnd, dark), 40);
  // ...and nothing of the text spills past the field's edges.
  Rect leftOutside{box.xMin() - 40, box.yMin(), 40, box.height};
  Rect rightOutside{box.xMax(), box.yMin(), 40, box.height};
  EXPECT_EQ(Count(frame, leftOutside, dark), 0);
  EXPECT_EQ(Count(frame, rightOutside, dark), 0);
}

}  // namespace
}  // namespace qv::ui

namespace qv::ui {
namespace {

// Drawn on a canvas above the demo: a half-filled bar, a square sprite kept square in
// a wide rect, and a Mask that hides its own graphic but clips its child.
TEST_F(UiRenderTest, FilledImagesAspectAndHiddenMaskGraphics) {
  // Order 10 puts this canvas above the demo, whose canvas has order 0.
  auto* top = MakeCanvas("Top", 10);
  const Color kBar = Color::FromBytes(255, 0, 255);
  auto* bar = MakeImage("Bar", top, {0.5f, 0.5f}, {0, 0}, {600, 60}, kBar)->GetComponent<Image>();
  bar->sprite = FramedSprite();
  bar->type = Image::Type::Filled;
  bar->fillAmount = 0.5f;
  // Replaces the colour given at creation, so the sprite's own colours reach the screen.
  bar->color = Color::White();
  auto* square =
      MakeImage("Square", top, {0.5f, 0.5f}, {0, -200}, {600, 100})->GetComponent<Image>();
  square->sprite = DiscSprite();
  square->preserveAspect = true;
  square->color = Color::FromBytes(0, 255, 0);
  auto* maskGo =
      MakeImage("Mask", top, {0.5f, 0.5f}, {0, 200}, {200, 60}, Color::FromBytes(0, 0, 255));
  maskGo->AddComponent<Mask>()->showMaskGraphic = false;
  // Twice as wide as the mask but lower than it: unclipped, it would stick out 100 units on each
  // side.
  MakeImage("Inner", maskGo, {0.5f, 0.5f}, {0, 0}, {400, 40}, Color::FromBytes(255, 0, 0));

  qv::Image frame = Render();
  frame.SavePNG(std::filesystem::path(QV_BINARY_DIR) / "ui_images.png");
  Rect b = bar->rectTransform()->ScreenRect();
  int y = int(b.center().y);
  // A point 40% across falls at 12.8 of the sprite's 32 pixels, beyond the 8-pixel frame and
  // inside the filled half, so it must show kFill.
  EXPECT_TRUE(Near(frame.GetScreenPixel(int(b.xMin() + b.width * 0.4f), y), kFill));
  EXPECT_FALSE(Near(frame.GetScreenPixel(int(b.xMin() + b.width * 0.75f), y), kFill))
      << "the right half of a half-filled bar stays empty";

  Rect sq = square->rectTransform()->ScreenRect();
  auto green = [](Color32 c) { return c.g > 200 && c.r < 60 && c.b < 60; };
  // The rect stays 600 by 100, but the disc may use only the 100 by 100 in its middle. This strip
  // runs from the left edge to 2 pixels short of that square; a stretched disc would colour part
  // of it.
  Rect leftOfDisc{sq.xMin(), sq.yMin(), sq.width / 2 - sq.height / 2 - 2, sq.height};
  EXPECT_EQ(Count(frame, leftOfDisc, green), 0) << "the disc keeps its aspect, centred";
  EXPECT_TRUE(green(frame.GetScreenPixel(int(sq.center().x), int(sq.center().y))));

  Rect m = maskGo->GetComponent<RectTransform>()->ScreenRect();
  auto blue = [](Color32 c) { return c.b > 200 && c.r < 60 && c.g < 60; };
  auto red = [](Color32 c) { return c.r > 200 && c.g < 60 && c.b < 60; };
  EXPECT_EQ(Count(frame, m, blue), 0) << "the mask's own graphic is hidden";
  EXPECT_GT(Count(frame, m, red), 100);
  // Starts 2 pixels out to spare the edge itself. The unclipped child would cover the strip's full
  // width, reaching about 67 pixels past the mask.
  Rect beside{m.xMax() + 2, m.yMin(), 40, m.height};
  EXPECT_EQ(Count(frame, beside, red), 0) << "the child is clipped to the mask";
}

}  // namespace
}  // namespace qv::ui

namespace qv::ui {
namespace {

// Draws the same label twice, first at its fixed size to prove that it spills, then with best fit
// on. Without the first count, an empty strip in the second would say little.
TEST_F(UiRenderTest, BestFitShrinksTextIntoItsRect) {
  auto* top = MakeCanvas("Top", 10);
  auto* box = MakeRect("Box", top, {0.5f, 0.5f}, {0, 0}, {420, 90});
  Text* t = AddText(box, "Text", "弓箭用完别担心，自动购买补充！", 60, TextAnchor::UpperLeft,
                    Color::FromBytes(255, 0, 255));
  // Lines that do not fit are still drawn, so the spill can be counted. At size 60 about seven
  // characters fit across 420 units, and the fifteen here need more lines than a height of 90 can
  // hold.
  t->verticalOverflow = VerticalWrapMode::Overflow;
  Rect r = box->GetComponent<RectTransform>()->ScreenRect();
  Rect below{r.xMin(), r.yMin() - 120, r.width, 120};
  auto magenta = [](Color32 c) { return c.r > 150 && c.b > 150 && c.g < 80; };

  int spilled = Count(Render(), below, magenta);
  EXPECT_GT(spilled, 100) << "at size 60 the text runs below its rect";
  t->resizeTextForBestFit = true;
  // Caps the search at the original size, so the fit cannot enlarge the label beyond 60.
  t->resizeTextMaxSize = 60;
  qv::Image frame = Render();
  EXPECT_EQ(Count(frame, below, magenta), 0);
  EXPECT_GT(Count(frame, r, magenta), 300);
}

// The player's large text: a label with room grows, one that just fits stays inside.
TEST_F(UiRenderTest, ALargerTextScaleGrowsTextOnlyAsFarAsItsRectAllows) {
  // Two labels on the top canvas: one with space to grow, one that nearly fills its rect. Seven
  // characters at size 56 take about 392 of 420 units; at 1.25 times the size they would need
  // about 490 and wrap into the strip below.
  auto* top = MakeCanvas("Top", 10);
  auto* roomy = MakeRect("Roomy", top, {0.5f, 0.5f}, {0, 200}, {900, 200});
  auto* tight = MakeRect("Tight", top, {0.5f, 0.5f}, {0, -200}, {420, 90});
  auto magenta = [](Color32 c) { return c.r > 150 && c.b > 150 && c.g < 80; };
  AddText(roomy, "Text", "大号字体", 40, TextAnchor::UpperLeft, Color::FromBytes(255, 0, 255));
  Text* fit = AddText(tight, "Text", "弓箭用完别担心", 56, TextAnchor::UpperLeft,
                      Color::FromBytes(255, 0, 255));
  fit->verticalOverflow = VerticalWrapMode::Overflow;
  Rect rr = roomy->GetComponent<RectTransform>()->ScreenRect();
  Rect tr = tight->GetComponent<RectTransform>()->ScreenRect();
  Rect outside{tr.xMin(), tr.yMin() - 120, tr.width + 200, 120};

  qv::Image normal = Render();
  int normalInk = Count(normal, rr, magenta);
  ASSERT_GT(normalInk, 100);
  EXPECT_EQ(Count(normal, outside, magenta), 0) << "the tight label fits at its own size";
  // The scale applies to all texts, so it goes back to 1 right after the render. The ASSERT above
  // comes before the change, so a failure there cannot leave later tests with enlarged text.
  Text::SetTextScale(1.25f);
  qv::Image large = Render();
  Text::SetTextScale(1.0f);
  // 1.25 squared is about 1.56; asking for 1.3 leaves room for blended edges. Multiplying before
  // dividing keeps the integer arithmetic from rounding the factor down to 1.
  EXPECT_GT(Count(large, rr, magenta), normalInk * 13 / 10) << "about 1.25² as much ink";
  EXPECT_EQ(Count(large, outside, magenta), 0) << "raised, it still stays in its rect";
}

// The language hook: a label shows and is laid out as translated, a typed text is not
// translated, and a change of language reaches labels that did not change.
TEST_F(UiRenderTest, LabelsAreShownThroughTheTranslator) {
  auto* top = MakeCanvas("Top", 10);
  auto* box = MakeRect("Box", top, {0.5f, 0.5f}, {0, 0}, {900, 120});
  Text* label = AddText(box, "Text", "设置", 40, TextAnchor::UpperLeft, Color::White());
  auto* typed = MakeRect("Typed", top, {0.5f, 0.5f}, {0, -200}, {900, 120});
  Text* field = AddText(typed, "Text", "设置", 40, TextAnchor::UpperLeft, Color::White());
  // Both labels hold the same string, so any difference in what they show comes from this flag.
  field->translatable = false;
  Render();
  // The width of the untranslated label, used both to see the translation widen it and to check
  // that it returns exactly.
  float chinese = label->preferredWidth();

  std::string suffix = " and more";
  // The lambda holds `suffix` by reference, so the translator must be removed before this test
  // returns. Strings other than the one label pass through unchanged.
  Text::SetTranslator([&suffix](const std::string& s) { return s == "设置" ? "Settings" + suffix : s; });
  Render();
  EXPECT_EQ(label->shownText(), "Settings and more");
  EXPECT_EQ(label->text, "设置") << "the text as written is kept";
  EXPECT_GT(label->preferredWidth(), chinese * 2) << "laid out as shown";
  EXPECT_EQ(field->shownText(), "设置");

  suffix = "";
  // Only the captured variable changed, not the translator or the label's text, so the labels have
  // to be told to ask again.
  Text::RetranslateAll();
  EXPECT_EQ(label->shownText(), "Settings");
  Text::SetTranslator({});
  EXPECT_EQ(label->shownText(), "设置");
  EXPECT_FLOAT_EQ(label->preferredWidth(), chinese);
}

// Draws the glyph in both styles side by side, then measures for each its bounding box and the
// thickness of both strokes, and compares the two sets of numbers.
TEST_F(UiRenderTest, BoldThickensEveryStrokeAlikeAndKeepsTheGlyphInPlace) {
  // 十 at 160 px: one horizontal and one vertical stroke. Bold must widen both by the same
  // amount (a sideways smear widens the upright only) and leave the glyph where it was.
  auto* top = MakeCanvas("Top", 10);
  // Hides the demo, whose bright pixels would otherwise count as ink. It is created before the
  // boxes so that it lies behind them.
  MakeStretched("Black", top)->AddComponent<Image>()->color = Color::FromBytes(0, 0, 0);
  const FontStyle styles[] = {FontStyle::Normal, FontStyle::Bold};
  Rect boxes[2];
  for (int i = 0; i < 2; ++i) {
    auto* box = MakeRect("Box" + std::to_string(i), top, {0.5f, 0.5f}, {i ? 400.0f : -400.0f, 0},
                         {400, 400});
    AddText(box, "Text", "十", 240, TextAnchor::MiddleCenter)->fontStyle = styles[i];
    boxes[i] = box->GetComponent<RectTransform>()->ScreenRect();
  }
  const qv::Image frame = Render();
  struct Ink {
    float left, right, bottom, top;
    int across, upright;  // the horizontal stroke's thickness, the vertical one's width
  } ink[2];
  for (int i = 0; i < 2; ++i) {
    const Rect& r = boxes[i];
    // White on black makes every channel equal to the coverage, so red alone is enough; the
    // threshold keeps pixels that are more than half covered.
    auto lit = [&](int x, int y) { return frame.GetScreenPixel(x, y).r > 128; };
    Ink& k = ink[i];
    // The bounds start inverted, with left at the right edge and so on, so the first lit pixel
    // sets them all. With no ink they stay inverted and the ASSERT below fails.
    k = {r.xMax(), r.xMin(), r.yMax(), r.yMin(), 0, 0};
    for (int y = int(r.yMin()); y < int(r.yMax()); ++y)
      for (int x = int(r.xMin()); x < int(r.xMax()); ++x)
        if (lit(x, y)) {
          k.left = std::min(k.left, float(x)), k.right = std::max(k.right, float(x));
          k.bottom = std::min(k.bottom, float(y)), k.top = std::max(k.top, float(y));
        }
    // Must come before the arms are located, since they are computed from these bounds.
    ASSERT_LT(k.left, k.right) << "no ink in box " << i;
    // Through the left arm, away from the upright; through the upper arm, away from the bar.
    const int armX = int(k.left + (k.right - k.left) / 6),
              armY = int(k.top - (k.top - k.bottom) / 6);
    // Each lit pixel adds 1. Scanning a column through the left arm crosses just the horizontal
    // stroke; scanning a row through the upper arm crosses just the vertical one.
    for (int y = int(r.yMin()); y < int(r.yMax()); ++y) k.across += lit(armX, y);
    for (int x = int(r.xMin()); x < int(r.xMax()); ++x) k.upright += lit(x, armY);
    // Makes the bounds relative to their own box; the boxes stand 800 units apart and could not be
    // compared otherwise.
    k.left -= r.xMin(), k.right -= r.xMin(), k.bottom -= r.yMin(), k.top -= r.yMin();
  }
  const int across = ink[1].across - ink[0].across, upright = ink[1].upright - ink[0].upright;
  EXPECT_GE(across, 2) << "the horizontal stroke grows";
  EXPECT_GE(upright, 2) << "the vertical stroke grows";
  EXPECT_LE(std::abs(across - upright), 2) << "both alike";
  // The middle of the ink is compared rather than its edges, as bold may move the edges outwards
  // but must do so evenly.
  EXPECT_NEAR((ink[1].left + ink[1].right) / 2, (ink[0].left + ink[0].right) / 2, 1.5f);
  EXPECT_NEAR((ink[1].bottom + ink[1].top) / 2, (ink[0].bottom + ink[0].top) / 2, 1.5f);
}

// A framed picture stretched over a large panel: every slice is rasterised at the frame's
// own scale, not at the stretch of its middle (which asked for the largest raster there is).
class SlicedVectorFrame : public test::UiWorld {};

// Uses the plain world without the demo and inspects the draw list instead of pixels, because the
// size of the raster behind each batch is what matters. The middle slice is 40 - 24 = 16 units
// wide and is drawn 1600 - 24 = 1576 wide, a stretch of 98.5; rasterising the picture at that
// scale would make it 3940 pixels wide.
TEST_F(SlicedVectorFrame, IsRasterisedAtItsCornersScaleHoweverFarItIsStretched) {
  const std::string svg = R"(<svg xmlns="http://www.w3.org/2000/svg" width="40" height="40">)"
                          R"(<rect width="40" height="40" rx="12" fill="#ffcc00"/></svg>)";
  auto* canvas = MakeCanvas();
  auto* image = MakeImage("Panel", canvas, {0.5f, 0.5f}, {0, 0}, {1600, 900})->GetComponent<Image>();
  image->sprite = std::make_shared<Sprite>(
      Texture::Decode({reinterpret_cast<const uint8_t*>(svg.data()), svg.size()}, "frame.svg"));
  ASSERT_TRUE(image->sprite->texture);
  image->type = Image::Type::Sliced;
  // Equal to the corner radius in the picture, so the rounded parts lie wholly in the corner
  // slices, which are not stretched.
  image->spriteBorder = glm::vec4(12);
  Frame();
  DrawList list;
  world.GetSystem<RenderSystem>().BuildFrame(list, nullptr, {1920, 1080});
  // An empty list would let the loop below pass without checking anything.
  ASSERT_FALSE(list.batches().empty());
  for (const DrawBatch& b : list.batches()) {
    ASSERT_TRUE(b.raster);
    // 40 * √2 is about 56.6, rounded up to 57.
    EXPECT_LE(b.raster->width(), 57);  // the canvas draws 1:1 here; one √2 step at most
  }
}

}  // namespace
}  // namespace qv::ui
