#pragma once
// UiSystem: the canvases of a world — their layout, drawing and hit tests.
//
// Canvases register themselves while enabled; the first one creates this
// system, puts it among the render system's overlays and creates the
// EventSystem. Each frame, after the world is drawn, the render system asks
// it to draw: canvases in sorting order, each tree depth first (a parent
// before its children, siblings in order), masks clipping what is below.
// With the render system owning the device nothing else has to be called;
// a loop that draws without it calls RenderUi(world, device) after the
// world and before Present.

#include <optional>
#include <string>
#include <vector>

#include <glm/vec2.hpp>

#include "engine/core/handle.h"
#include "engine/core/world.h"
#include "engine/render/draw_list.h"
#include "engine/render/render_device.h"
#include "engine/render/render_system.h"

namespace qv {
class GameObject;
}

namespace qv::ui {

class Canvas;
class Graphic;
class ILayoutController;

class UiSystem : public System, public RenderOverlay {
 public:
  UiSystem();
  ~UiSystem() override;

  /// The current world's, or null before any canvas was enabled there.
  static UiSystem* Find();

  void Register(Canvas* canvas);
  void Unregister(Canvas* canvas);
  /// Layout groups and size fitters, while enabled.
  void RegisterLayout(Component* component, ILayoutController* controller);
  void UnregisterLayout(Component* component);

  /// Canvases drawn as layers of their own, in drawing order.
  std::vector<Canvas*> DrawRoots() const;

  /// Places root canvases over the screen and runs the layout groups and
  /// size fitters (outer ones first, widths then heights).
  void UpdateLayout();

  /// Draws every canvas into `list` (after UpdateLayout).
  void Draw(DrawList& list, glm::vec2 screenSize);

  struct Hit {
    Graphic* graphic;
    GameObject* gameObject;
  };
  /// Graphics under a screen point that take hits (raycastTarget, not
  /// clipped away, no blocking canvas group), top-most first.
  std::vector<Hit> Raycast(glm::vec2 screenPoint);

  // RenderOverlay
  int overlayOrder() const override { return 100; }
  void DrawOverlay(DrawList& list, glm::vec2 screenSize) override;

  /// Quads and graphics of the last Draw (benchmarks, tests).
  int lastQuadCount() const { return lastQuads_; }
  int lastGraphicCount() const { return lastGraphics_; }

 private:
  void DrawFocusFrame(DrawList& list);

  std::vector<Handle<Canvas>> canvases_;
  struct LayoutEntry {
    Handle<Component> component;
    ILayoutController* controller;
  };
  std::vector<LayoutEntry> layout_;
  bool overlayAdded_ = false;
  int lastQuads_ = 0;
  int lastGraphics_ = 0;
};

/// Draws the current UI of `world` straight into a device (for loops that
/// do not let the RenderSystem draw).
void RenderUi(World& world, RenderDevice& device);

/// The screen centre of an object's RectTransform (frame pixels, origin
/// bottom-left), layout brought up to date first; nullopt without one.
std::optional<glm::vec2> ScreenCentreOf(GameObject* object);
/// The text of an object's Text component, markup included; nullopt without one.
std::optional<std::string> TextOf(GameObject* object);

}  // namespace qv::ui
