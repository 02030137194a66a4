#pragma once
// Canvas: the root of a UI tree, drawn over the world in screen space.
//
// A root canvas (no enabled canvas above it) follows the screen: its object
// sits at the screen centre, scaled by its CanvasScaler's factor, and its
// rect covers the screen in canvas units. Everything below lays out in that
// rect, so one world unit under it is one screen pixel.
//
// Canvases draw in sortingOrder, lowest first (ties: the order they were
// enabled in). A nested canvas draws with its root unless overrideSorting
// makes it a layer of its own with its own sortingOrder.

#include <glm/vec2.hpp>

#include "engine/ui/ui_behaviour.h"

namespace qv::ui {

class CanvasScaler;

class Canvas : public UiBehaviour {
  QV_COMPONENT(Canvas)

 public:
  int sortingOrder = 0;
  bool overrideSorting = false;

  uint32_t uiKinds() const override { return kCanvas; }

  /// No enabled canvas above it.
  bool isRootCanvas() const;
  /// The outermost enabled canvas at or above this one.
  Canvas* rootCanvas() const;
  /// Drawn as its own layer: a root, or a nested canvas with overrideSorting.
  bool isDrawRoot() const { return isRootCanvas() || overrideSorting; }
  /// Screen pixels per canvas unit (the root's).
  float scaleFactor() const;
  float referencePixelsPerUnit() const;

  /// Places a root canvas over the screen (Screen::size()); cheap when
  /// nothing changed. Called before every layout, draw and hit test.
  void UpdateRootTransform();

  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;
  void Reflect(Reflector& r) override;

 private:
  float scale_ = 1.0f;
};

}  // namespace qv::ui
