// One full-screen UI frame drawn headless at 1920x1080: a panel, a title, and
// a list of 30 items (icon, name, description, price button) scrolling in a
// clipped viewport. The counters show that texts whose content did not change
// were neither laid out nor rendered again while the list moved.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/core/game_object.h"
#include "engine/core/instantiate.h"
#include "engine/core/world.h"
#include "engine/render/image.h"
#include "engine/render/render_device.h"
#include "engine/render/render_system.h"
#include "engine/render/screen.h"
#include "engine/ui/button.h"
#include "engine/ui/canvas.h"
#include "engine/ui/canvas_scaler.h"
#include "engine/ui/content_size_fitter.h"
#include "engine/ui/font_cache.h"
#include "engine/ui/image.h"
#include "engine/ui/rect_mask_2d.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/scroll_rect.h"
#include "engine/ui/text.h"
#include "engine/ui/ui_system.h"
#include "engine/ui/vertical_layout_group.h"

namespace qv {
namespace {

using ui::RectTransform;

// Reuses the object's RectTransform if it has one and adds one otherwise, so it works on any
// freshly created object. `size` is a size delta: where the two anchors coincide it is the plain
// size, and where they differ it is added to the span between them, so a negative value insets the
// rectangle.
RectTransform* Place(GameObject* go, glm::vec2 anchorMin, glm::vec2 anchorMax, glm::vec2 pos,
                     glm::vec2 size) {
  auto* rt = go->GetComponent<RectTransform>();
  if (!rt) rt = go->AddComponent<RectTransform>();
  rt->SetAnchorMin(anchorMin);
  rt->SetAnchorMax(anchorMax);
  rt->SetSizeDelta(size);
  rt->SetAnchoredPosition(pos);
  return rt;
}

// Anchors the box to the middle of the parent's left edge, so `pos` is measured from there to the
// box's pivot. The returned text lets a caller override the defaults, as the price label does with
// its alignment.
ui::Text* Label(GameObject* parent, const char* name, const std::string& s, int size, glm::vec2 pos,
                glm::vec2 box) {
  auto* go = GameObject::Create(name, parent->transform());
  Place(go, {0, 0.5f}, {0, 0.5f}, pos, box);
  auto* t = go->AddComponent<ui::Text>();
  t->text = s;
  t->fontSize = size;
  t->color = Color::White();
  t->alignment = ui::TextAnchor::MiddleLeft;
  return t;
}

// Draws a disc of radius 44 on a transparent square. The centre is 47.5 because pixel indices run
// from 0 to 95, so the disc covers 4 to 91 and leaves four clear pixels on each side. The green
// and blue sums peak below 255, so the casts to uint8_t do not wrap.
std::shared_ptr<Sprite> Icon() {
  qv::Image pixels(96, 96, Color32(0, 0, 0, 0));
  for (int y = 0; y < 96; ++y)
    for (int x = 0; x < 96; ++x)
      if ((x - 47.5f) * (x - 47.5f) + (y - 47.5f) * (y - 47.5f) < 44 * 44)
        pixels.SetPixel(x, y, Color32(255, uint8_t(120 + x), uint8_t(60 + y)));
  return std::make_shared<Sprite>(Texture::FromImage(pixels));
}

// Builds the object tree and keeps raw pointers into it. Build takes no world, so both benchmarks
// construct their World first, and the pointers are of use only while those objects live.
struct ListScreen {
  RectTransform* content = nullptr;
  ui::ScrollRect* scroll = nullptr;

  void Build() {
    auto* canvasGo = GameObject::Create("UIRoot");
    canvasGo->AddComponent<ui::Canvas>();
    canvasGo->AddComponent<ui::CanvasScaler>()->matchWidthOrHeight = 1;
    auto* panel = GameObject::Create("HeroPanel", canvasGo->transform());
    Place(panel, {0, 0}, {1, 1}, {0, 0}, {0, 0});
    panel->AddComponent<ui::Image>()->color = Color::FromBytes(25, 35, 60);
    auto* title = GameObject::Create("Title", panel->transform());
    Place(title, {0.5f, 1}, {0.5f, 1}, {0, -70}, {900, 100});
    auto* titleText = title->AddComponent<ui::Text>();
    titleText->text = "选择英雄";
    titleText->fontSize = 72;
    titleText->alignment = ui::TextAnchor::MiddleCenter;

    auto* view = GameObject::Create("Scroll View", panel->transform());
    // Stretched vertically: the height is the panel's less 180, and the shift of 70 downwards puts
    // the top edge 90 + 70 = 160 below the panel's top and the bottom edge 90 - 70 = 20 above its
    // bottom. The title ends 120 below the top, which leaves a gap of 40.
    Place(view, {0.5f, 0}, {0.5f, 1}, {0, -70}, {1500, -180});
    view->AddComponent<ui::Image>()->color = Color::FromBytes(15, 20, 40);
    scroll = view->AddComponent<ui::ScrollRect>();
    scroll->horizontal = false;
    auto* viewport = GameObject::Create("Viewport", view->transform());
    Place(viewport, {0, 0}, {1, 1}, {0, 0}, {-20, -20});
    viewport->AddComponent<ui::RectMask2D>();
    auto* contentGo = GameObject::Create("Content", viewport->transform());
    content = Place(contentGo, {0, 1}, {1, 1}, {0, 0}, {0, 0});
    // With anchors and pivot at the top, the content grows downwards as items are added, y = 0
    // shows the first item, and a larger y moves the list up.
    content->SetPivot({0.5f, 1});
    auto* group = contentGo->AddComponent<ui::VerticalLayoutGroup>();
    group->spacing = 12;
    // Items keep the height of 150 they were placed with. Thirty of them with 29 gaps of 12 make
    // 30 * 150 + 29 * 12 = 4848, which the size fitter below gives the content as its height.
    group->childControlHeight = false;
    group->childForceExpandHeight = false;
    contentGo->AddComponent<ui::ContentSizeFitter>()->verticalFit =
        ui::ContentSizeFitter::FitMode::PreferredSize;
    scroll->content = content;
    scroll->viewport = viewport->GetComponent<RectTransform>();

    auto* item = GameObject::Create("HeroItem", contentGo->transform());
    Place(item, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {1480, 150});
    item->AddComponent<ui::Image>()->color = Color::FromBytes(190, 110, 40);
    auto* icon = GameObject::Create("ImageIcon", item->transform());
    Place(icon, {0, 0.5f}, {0, 0.5f}, {90, 0}, {120, 120});
    icon->AddComponent<ui::Image>()->sprite = Icon();
    Label(item, "TextName", "", 48, {420, 25}, {440, 70});
    // Spans 200 to 1200 across the 1480 wide item; the price button starts at 1480 - 140 - 110 =
    // 1230, so the two do not overlap.
    Label(item, "TextDescription", "", 32, {700, -35}, {1000, 60});
    auto* price = GameObject::Create("ButtonPrice", item->transform());
    Place(price, {1, 0.5f}, {1, 0.5f}, {-140, 0}, {220, 90});
    price->AddComponent<ui::Image>()->color = Color::FromBytes(40, 160, 80);
    price->AddComponent<ui::Button>();
    Label(price, "TextPrice", "", 40, {110, 0}, {180, 80})->alignment =
        ui::TextAnchor::MiddleCenter;
    // The template stays a child of the content, so it has to be inactive or it would show up as
    // an extra blank row.
    item->SetActive(false);
    for (int i = 0; i < 30; ++i) {
      GameObject* copy = Instantiate(item, contentGo->transform());
      copy->SetActive(true);
      // The paths must match the names given to the template's children above, because the result
      // is dereferenced at once.
      auto text = [&](const char* path) {
        return copy->transform()->Find(path)->gameObject()->GetComponent<ui::Text>();
      };
      // Each string is set here once and not touched while frames are timed, so later layouts or
      // renders of these texts would be repeated work. The first item gets 1, +10% and 100, the
      // last 30, +39% and 3000.
      text("TextName")->text = "神射手 " + std::to_string(i + 1) + " 号";
      text("TextDescription")->text = "箭矢伤害 +" + std::to_string(10 + i) + "%，爆头可一击致命！";
      text("ButtonPrice/TextPrice")->text = std::to_string(100 * (i + 1)) + " 金币";
    }
  }
};

// Both totals are shared by the whole process and keep growing from one run to the next, so the
// caller passes the values read before its loop and only the difference is averaged. Laying out 91
// texts once in 100 frames would show as 0.91. `frames` must be at least 1. The quad and graphic
// counts describe the last frame drawn, not an average.
void Report(benchmark::State& state, uint64_t layouts0, uint64_t renders0, int frames,
            ui::UiSystem& uiSystem) {
  state.counters["text_layouts_per_frame"] =
      benchmark::Counter(double(ui::Text::layoutCount() - layouts0) / frames);
  state.counters["text_renders_per_frame"] =
      benchmark::Counter(double(ui::FontCache::Instance().renderCount() - renders0) / frames);
  state.counters["quads"] = uiSystem.lastQuadCount();
  state.counters["graphics"] = uiSystem.lastGraphicCount();
}

// The whole frame: event system, layout, the draw list, the software rasteriser, present.
void BM_UiFrameHeadless(benchmark::State& state) {
  World world;
  Screen::SetSize(1920, 1080);
  world.GetSystem<RenderSystem>().SetDevice(RenderDevice::CreateHeadless(1920, 1080));
  ListScreen screen;
  screen.Build();
  world.Tick(1.0f / 60);  // first frame: every text laid out and rendered once
  // Read after the first tick, so the unavoidable first layout and rendering of each text stays
  // out of the per-frame figures.
  uint64_t layouts0 = ui::Text::layoutCount();
  uint64_t renders0 = ui::FontCache::Instance().renderCount();
  int frames = 0;
  for (auto _ : state) {
    // Scroll through the list and back, so items move and cross the viewport's edges.
    float y = 1500.0f * (0.5f - 0.5f * std::cos(float(frames) * 0.02f));
    // y starts at 0, reaches about 1500 near frame 157 and is back near 0 around frame 314. At 162
    // per item with its gap, that is a travel of roughly nine items.
    screen.content->SetAnchoredPosition({0, y});
    world.Tick(1.0f / 60);
    ++frames;
  }
  Report(state, layouts0, renders0, std::max(frames, 1), world.GetSystem<ui::UiSystem>());
  state.SetLabel("1920x1080, 30 list items, scrolling");
}
// With no fixed iteration count the library may call the function several times with growing
// counts; each call builds a fresh World and screen.
BENCHMARK(BM_UiFrameHeadless)->Unit(benchmark::kMicrosecond);

// The UI's own share: layout, clipping and the draw list, without rasterising.
void BM_UiDrawList(benchmark::State& state) {
  World world;
  Screen::SetSize(1920, 1080);
  ListScreen screen;
  screen.Build();
  auto& uiSystem = world.GetSystem<ui::UiSystem>();
  DrawList list;
  // One tick and one draw run untimed before the totals are read, so first-time work is not
  // charged to the loop.
  world.Tick(1.0f / 60);
  list.Clear();
  uiSystem.Draw(list, {1920, 1080});
  uint64_t layouts0 = ui::Text::layoutCount();
  uint64_t renders0 = ui::FontCache::Instance().renderCount();
  int frames = 0;
  for (auto _ : state) {
    float y = 1500.0f * (0.5f - 0.5f * std::cos(float(frames) * 0.02f));
    screen.content->SetAnchoredPosition({0, y});
    // The same list serves all frames and is emptied first, so that it holds a single frame's
    // geometry. There is no tick in this loop, which keeps the rest of the world's update out of
    // the timing.
    list.Clear();
    uiSystem.Draw(list, {1920, 1080});
    benchmark::DoNotOptimize(list.indices().data());
    ++frames;
  }
  Report(state, layouts0, renders0, std::max(frames, 1), uiSystem);
  state.SetLabel("30 list items, scrolling, no rasterising");
}
BENCHMARK(BM_UiDrawList)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qv

BENCHMARK_MAIN();
