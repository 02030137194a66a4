#pragma once
// RectTransform: the rectangle of a UI element, laid out in its parent's rectangle.
//
// It sits beside the object's Transform and drives its local position, as
// Unity's RectTransform does: the anchors (fractions of the parent rect, a
// point when min == max, a stretch otherwise) place a reference point, and
// the pivot lands at that point plus anchoredPosition. The size is the
// anchors' span plus sizeDelta. Rotation and scale stay the Transform's.
//
// Under a screen-space canvas one world unit is one screen pixel (origin
// bottom-left, y up), so world corners are screen points. Moving the
// Transform directly (transform()->SetPosition(screenPoint)) works too: the
// move is taken into anchoredPosition the next time the rect is read.

#include <array>
#include <optional>

#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "engine/core/component.h"
#include "engine/core/handle.h"
#include "engine/ui/rect.h"

namespace qv::ui {

class Canvas;

class RectTransform : public Component {
  QV_COMPONENT(RectTransform)

 public:
  enum class Axis { Horizontal = 0, Vertical = 1 };
  enum class Edge { Left, Right, Top, Bottom };

  glm::vec2 anchorMin() const { return anchorMin_; }
  glm::vec2 anchorMax() const { return anchorMax_; }
  glm::vec2 pivot() const { return pivot_; }
  glm::vec2 sizeDelta() const { return sizeDelta_; }
  /// The pivot's offset from the anchor reference point.
  glm::vec2 anchoredPosition() const;
  void SetAnchorMin(glm::vec2 v);
  void SetAnchorMax(glm::vec2 v);
  /// Keeps anchoredPosition, so the rectangle moves around the new pivot.
  void SetPivot(glm::vec2 v);
  void SetSizeDelta(glm::vec2 v) { sizeDelta_ = v; }
  void SetAnchoredPosition(glm::vec2 v);
  /// Offsets of the lower-left and upper-right corners from their anchors.
  glm::vec2 offsetMin() const;
  glm::vec2 offsetMax() const;
  void SetOffsetMin(glm::vec2 v);
  void SetOffsetMax(glm::vec2 v);

  /// The rectangle in the object's own space (the pivot is the origin).
  Rect rect() const;
  /// Corners in world space: bottom-left, top-left, top-right, bottom-right (Unity's order).
  std::array<glm::vec3, 4> GetWorldCorners() const;
  std::array<glm::vec3, 4> GetLocalCorners() const;
  /// Bounds of the world corners: screen pixels under a screen-space canvas.
  Rect ScreenRect() const;
  /// The rectangle's centre in world (screen) space.
  glm::vec2 ScreenCenter() const;
  /// True when the screen point falls inside the (possibly rotated) rectangle.
  bool ContainsScreenPoint(glm::vec2 screen) const;
  /// A screen point in this rectangle's local space (pivot at the origin).
  std::optional<glm::vec2> ScreenToLocal(glm::vec2 screen) const;

  /// Unity's SetSizeWithCurrentAnchors: makes the rect `size` long on the axis.
  void SetSizeWithCurrentAnchors(Axis axis, float size);
  /// Anchors to one parent edge and places the rect `inset` from it, `size` long.
  void SetInsetAndSizeFromParentEdge(Edge edge, float inset, float size);

  /// The parent's RectTransform, if it has one.
  RectTransform* parentRectTransform() const;
  /// The parent's rectangle in the parent's space; empty at the origin without one.
  Rect ParentRect() const;

  /// Brings the Transform's local position in line with the anchors (taking
  /// in a move made on the Transform since last time), then returns the
  /// rect. `parentRect` is the parent's rect, passed down by tree walks.
  Rect SyncWithParent(const Rect& parentRect) const;
  /// Syncs this element and its ancestors, top down.
  void SyncHierarchy() const;

  void Reflect(Reflector& r) override;

 private:
  friend class Canvas;
  glm::vec2 AnchorReference(const Rect& parentRect) const;
  Rect RectIn(const Rect& parentRect) const;
  void WriteLocalPosition(const Rect& parentRect) const;
  void TakeInTransformMove() const;
  Canvas* DrivingCanvas() const;

  glm::vec2 anchorMin_{0.5f, 0.5f};
  glm::vec2 anchorMax_{0.5f, 0.5f};
  glm::vec2 pivot_{0.5f, 0.5f};
  mutable glm::vec2 anchoredPosition_{0.0f, 0.0f};
  glm::vec2 sizeDelta_{100.0f, 100.0f};

  // A root canvas sets its own size and place from the screen.
  Handle<Canvas> drivingCanvas_;
  glm::vec2 drivenSize_{0.0f};

  // What the last sync wrote, to notice moves made on the Transform.
  mutable bool written_ = false;
  mutable glm::vec2 writtenPosition_{0.0f};
  mutable glm::vec2 writtenReference_{0.0f};
};

}  // namespace qv::ui
