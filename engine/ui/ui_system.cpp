/*
 * Keeps the enabled canvases and layout controllers of a world and walks the canvas trees for both
 * drawing and hit tests. Draw runs UpdateLayout, then WalkCanvas on each draw root, and Walk hands
 * every visited graphic to a callback that either paints it or tests a point. Sharing one walk
 * keeps the order, clips and group settings the same for what is seen and what is hit. Canvases
 * and layout components are held by handle, so entries whose object has died are skipped.
 */
#include "engine/ui/ui_system.h"

#include <algorithm>
#include <cmath>

#include "engine/core/game_object.h"
#include "engine/render/screen.h"
#include "engine/ui/canvas.h"
#include "engine/ui/canvas_group.h"
#include "engine/ui/event_system.h"
#include "engine/ui/graphic.h"
#include "engine/ui/layout_element_interface.h"
#include "engine/ui/mask.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/text.h"
#include "engine/ui/ui_painter.h"

namespace qv::ui {
namespace {

// What a parent passes down the tree. Walk copies it for each object, so a change reaches the
// object's children but not its siblings.
struct WalkState {
  Rect parentRect;
  float alpha = 1.0f;
  bool blocksRaycasts = true;
  std::optional<Rect> clip;
  float referencePixelsPerUnit = 100.0f;
};

// The upright box around the transformed corners. A rotated mask therefore clips to its bounding
// box: a 100 pixel square turned by 45 degrees clips to about 141 by 141.
Rect ScreenBounds(const glm::mat4& m, const Rect& r) {
  glm::vec2 lo(INFINITY), hi(-INFINITY);
  for (glm::vec2 c :
       {r.min(), glm::vec2(r.xMax(), r.yMin()), r.max(), glm::vec2(r.xMin(), r.yMax())}) {
    glm::vec2 p(m[0][0] * c.x + m[1][0] * c.y + m[3][0], m[0][1] * c.x + m[1][1] * c.y + m[3][1]);
    lo = glm::min(lo, p), hi = glm::max(hi, p);
  }
  return Rect::MinMax(lo, hi);
}

// Visits the graphics of a canvas tree in drawing order, keeping every
// RectTransform's place up to date on the way down.
template <class Fn>
void Walk(GameObject* go, const WalkState& in, const Canvas* root, Fn& fn) {
  if (!go->activeSelf()) return;
  WalkState s = in;
  RectTransform* rt = nullptr;
  Graphic* graphics[8];
  int graphicCount = 0;
  bool clips = false, hideGraphics = false;
  // The components are all looked at before anything is drawn, so a canvas group or mask affects
  // its object's graphics wherever it stands in the component list.
  for (const auto& c : go->components()) {
    auto* ub = dynamic_cast<UiBehaviour*>(c.get());
    if (!ub) {
      if (!rt) rt = dynamic_cast<RectTransform*>(c.get());
      continue;
    }
    if (!ub->enabled()) continue;
    uint32_t kinds = ub->uiKinds();
    // The root is exempt, or a canvas with overrideSorting would end its own walk here. A disabled
    // canvas was skipped above, so its tree stays part of the outer one.
    if ((kinds & UiBehaviour::kCanvas) && ub != root && static_cast<Canvas*>(ub)->overrideSorting)
      return;  // drawn as a layer of its own
    if (kinds & UiBehaviour::kCanvasGroup) {
      auto* g = static_cast<CanvasGroup*>(ub);
      // A group of 0.5 inside a group of 0.5 gives 0.25; with ignoreParentGroups it gives 0.5.
      s.alpha = (g->ignoreParentGroups ? 1.0f : s.alpha) * g->alpha;
      s.blocksRaycasts = (g->ignoreParentGroups || s.blocksRaycasts) && g->blocksRaycasts;
    }
    if (kinds & UiBehaviour::kClipper) {
      clips = true;
      if (auto* m = dynamic_cast<Mask*>(ub); m && !m->showMaskGraphic) hideGraphics = true;
    }
    if ((kinds & UiBehaviour::kGraphic) && graphicCount < 8)
      graphics[graphicCount++] = static_cast<Graphic*>(ub);
  }
  // This has to come before the world matrix is read and before the children are walked, since
  // they are placed against this rectangle.
  Rect rect = rt ? rt->SyncWithParent(in.parentRect) : Rect{};
  if (rt) {
    const glm::mat4& world = go->transform()->localToWorldMatrix();
    for (int i = 0; i < graphicCount; ++i)
      fn(*graphics[i], GraphicContext{world, rect, s.alpha, s.referencePixelsPerUnit}, s,
         hideGraphics);
    // The clip is narrowed only after the object's own graphics were visited, so a mask does not
    // clip its own graphic. Nested masks intersect.
    if (clips) {
      Rect screen = ScreenBounds(world, rect);
      s.clip = s.clip ? s.clip->Intersect(screen) : screen;
    }
  }
  // Without a RectTransform the object shows no graphics and adds no clip, but its children are
  // still walked, with a default parent rectangle.
  s.parentRect = rt ? rect : Rect{};
  for (Transform* child : go->transform()->children()) Walk(child->gameObject(), s, root, fn);
}

template <class Fn>
void WalkCanvas(Canvas* canvas, Fn& fn) {
  WalkState s;
  if (RectTransform* rt = canvas->rectTransform()) s.parentRect = rt->ParentRect();
  s.referencePixelsPerUnit = canvas->referencePixelsPerUnit();
  Walk(canvas->gameObject(), s, canvas, fn);
}

}  // namespace

UiSystem::UiSystem() = default;
// The render system may already be gone (systems die together); it keeps no frame across that.
UiSystem::~UiSystem() = default;

UiSystem* UiSystem::Find() {
  World* w = World::Current();
  return w ? w->FindSystem<UiSystem>() : nullptr;
}

void UiSystem::Register(Canvas* canvas) {
  // Runs once, for the first canvas that has a world. The EventSystem result is dropped because
  // the call is made only to have the system exist.
  if (!overlayAdded_ && canvas->world()) {
    overlayAdded_ = true;
    canvas->world()->GetSystem<RenderSystem>().AddOverlay(this);
    canvas->world()->GetSystem<EventSystem>();
  }
  for (const auto& h : canvases_)
    if (h.Get() == canvas) return;
  canvases_.emplace_back(canvas);
}

void UiSystem::Unregister(Canvas* canvas) {
  // Entries whose canvas has died are swept out along the way.
  std::erase_if(canvases_, [canvas](const Handle<Canvas>& h) { return !h || h.Get() == canvas; });
}

void UiSystem::RegisterLayout(Component* component, ILayoutController* controller) {
  for (const auto& e : layout_)
    if (e.component.Get() == component) return;
  // The controller is a raw pointer, used only while the component's handle still resolves, so it
  // has to live as long as that component.
  layout_.push_back({component, controller});
}

void UiSystem::UnregisterLayout(Component* component) {
  std::erase_if(layout_, [component](const LayoutEntry& e) {
    return !e.component || e.component.Get() == component;
  });
}

std::vector<Canvas*> UiSystem::DrawRoots() const {
  std::vector<Canvas*> roots;
  for (const auto& h : canvases_)
    if (Canvas* c = h.Get(); c && c->isActiveAndEnabled() && c->isDrawRoot()) roots.push_back(c);
  // Stable, so canvases of equal sortingOrder keep the order they were registered in.
  std::stable_sort(roots.begin(), roots.end(),
                   [](Canvas* a, Canvas* b) { return a->sortingOrder < b->sortingOrder; });
  return roots;
}

void UiSystem::UpdateLayout() {
  // Root canvases get their size first, as the layout controllers below them work from it.
  for (const auto& h : canvases_)
    if (Canvas* c = h.Get(); c && c->isActiveAndEnabled()) c->UpdateRootTransform();
  if (layout_.empty()) return;

  struct Entry {
    int depth;
    bool self;
    size_t order;
    ILayoutController* controller;
  };
  std::vector<Entry> live;
  for (size_t i = 0; i < layout_.size(); ++i) {
    Component* c = layout_[i].component.Get();
    if (!c || !c->isActiveAndEnabled()) continue;
    int depth = 0;
    for (Transform* t = c->transform()->parent(); t; t = t->parent()) ++depth;
    live.push_back({depth, layout_[i].controller->isSelfController(), i, layout_[i].controller});
  }
  // Outer elements first, so a child is sized before it lays out its own children;
  // on one object the size fitter before the group.
  std::sort(live.begin(), live.end(), [](const Entry& a, const Entry& b) {
    if (a.depth != b.depth) return a.depth < b.depth;
    if (a.self != b.self) return a.self;
    return a.order < b.order;
  });
  // The widths of the whole tree are settled before the first height, so a height may depend on a
  // width, as with wrapped text.
  for (auto& e : live) e.controller->SetLayoutHorizontal();
  for (auto& e : live) e.controller->SetLayoutVertical();
}

void UiSystem::Draw(DrawList& list, glm::vec2 screenSize) {
  UpdateLayout();
  UiPainter painter(list, screenSize);
  int graphics = 0;
  auto draw = [&](Graphic& g, const GraphicContext& ctx, const WalkState& s, bool hidden) {
    if (hidden) return;
    painter.SetClip(s.clip);
    g.Populate(painter, ctx);
    ++graphics;
  };
  for (Canvas* c : DrawRoots()) WalkCanvas(c, draw);
  // Comes last to lie on top, and goes straight to the list, so it is neither clipped by masks nor
  // counted in lastQuads_.
  DrawFocusFrame(list);
  lastQuads_ = painter.quadCount();
  lastGraphics_ = graphics;
}

std::vector<UiSystem::Hit> UiSystem::Raycast(glm::vec2 point) {
  std::vector<Hit> hits;
  // The hidden flag is ignored, so a mask whose graphic is not shown can still take hits. Group
  // alpha is not tested here either.
  auto test = [&](Graphic& g, const GraphicContext& ctx, const WalkState& s, bool) {
    if (!g.raycastTarget || !s.blocksRaycasts) return;
    if (s.clip && !s.clip->Contains(point)) return;
    glm::mat3 m = AffineFromWorld(ctx.world);
    // An object scaled to zero has no inverse to bring the point into local space, so it cannot be
    // hit.
    if (std::abs(glm::determinant(m)) < 1e-12f) return;
    glm::vec2 local(glm::inverse(m) * glm::vec3(point, 1.0f));
    if (!ctx.rect.Contains(local) || !g.IsRaycastLocationValid(local)) return;
    hits.push_back({&g, g.gameObject()});
  };
  for (Canvas* c : DrawRoots()) WalkCanvas(c, test);
  // The walk goes in drawing order, so the last graphic visited is the top-most.
  std::reverse(hits.begin(), hits.end());
  return hits;
}

void UiSystem::DrawOverlay(DrawList& list, glm::vec2 screenSize) { Draw(list, screenSize); }

void UiSystem::DrawFocusFrame(DrawList& list) {
  EventSystem* events = EventSystem::current();
  GameObject* focus = events ? events->keyboardFocus() : nullptr;
  auto* rt = focus ? focus->GetComponent<RectTransform>() : nullptr;
  if (!rt) return;
  // A bright frame just outside the control, thick enough to read on a phone.
  Rect r = rt->ScreenRect();
  // A height of 1080 gives 6 pixels; at 540 and below it stays at 3.
  float t = std::max(3.0f, float(Screen::height()) / 180.0f);
  float x0 = r.xMin() - t, y0 = r.yMin() - t, x1 = r.xMax() + t, y1 = r.yMax() + t;
  const Color32 gold(255, 204, 0);
  std::array<glm::vec2, 4> uv{glm::vec2(0, 1), glm::vec2(1, 1), glm::vec2(1, 0), glm::vec2(0, 0)};
  // Takes the left, bottom, right and top edges. The upright bars span the full height, so they
  // overlap the level ones at the corners.
  auto bar = [&](float a, float b, float c, float d) {
    list.AddQuad(nullptr, {glm::vec2(a, b), glm::vec2(c, b), glm::vec2(c, d), glm::vec2(a, d)}, uv,
                 gold);
  };
  bar(x0, y0, x1, y0 + t);
  bar(x0, y1 - t, x1, y1);
  bar(x0, y0, x0 + t, y1);
  bar(x1 - t, y0, x1, y1);
}

void RenderUi(World& world, RenderDevice& device) {
  auto* ui = world.FindSystem<UiSystem>();
  if (!ui) return;
  glm::ivec2 size = device.OutputSize();
  // Set before drawing, because DrawFocusFrame takes its thickness from Screen::height().
  Screen::SetSize(size.x, size.y);
  DrawList list;
  ui->Draw(list, glm::vec2(size));
  device.Draw(list);
}

std::optional<glm::vec2> ScreenCentreOf(GameObject* object) {
  if (!object) return std::nullopt;
  auto* rt = object->GetComponent<RectTransform>();
  if (!rt) return std::nullopt;
  // Updates the current world's system, which has to be the object's own world for the result to
  // be fresh.
  if (auto* ui = UiSystem::Find()) ui->UpdateLayout();
  return rt->ScreenCenter();
}

std::optional<std::string> TextOf(GameObject* object) {
  // A null object counts as one without Text. An empty text comes back as an empty string, not as
  // nullopt.
  auto* t = object ? object->GetComponent<Text>() : nullptr;
  if (!t) return std::nullopt;
  return t->text;
}

}  // namespace qv::ui
