#pragma once
// ScrollRect: a view of a larger content that the pointer drags around.
//
// The content (usually "Viewport/Content", filled by instantiating items)
// moves by its anchoredPosition. Dragging follows the pointer; past the
// content's edges an Elastic rect gives way with a rubber-band feel and
// springs back, a Clamped one stops. Released, it glides on (inertia) and
// slows by decelerationRate per second. With a snap interval it settles
// instead on a resting position a whole number of intervals from the
// content's start (or on the far end), so a list of equal cards rests with
// no card cut at the view's edges. Put a RectMask2D or Mask on the
// viewport to clip the content to it. Motion runs on real time, like
// Unity's, so lists scroll while the game is paused.

#include <glm/vec2.hpp>

#include "engine/core/handle.h"
#include "engine/ui/pointer_event_data.h"
#include "engine/ui/rect.h"
#include "engine/ui/ui_behaviour.h"
#include "engine/ui/ui_codecs.h"
#include "engine/ui/ui_event.h"

namespace qv::ui {

class RectTransform;
class Scrollbar;

class ScrollRect : public UiBehaviour,
                   public IInitializePotentialDragHandler,
                   public IBeginDragHandler,
                   public IDragHandler,
                   public IEndDragHandler {
  QV_COMPONENT(ScrollRect)

 public:
  enum class MovementType { Unrestricted, Elastic, Clamped };

  Handle<RectTransform> content;
  /// The visible area; this object's own rect when empty.
  Handle<RectTransform> viewport;
  bool horizontal = true;
  bool vertical = true;
  MovementType movementType = MovementType::Elastic;
  /// Seconds the spring takes to pull an overstretched content back (about).
  float elasticity = 0.1f;
  bool inertia = true;
  /// Fraction of the speed kept after one second.
  float decelerationRate = 0.135f;
  /// Per axis, the stride of the resting positions in canvas units (0: rests anywhere):
  /// for a row of cards, one card and the spacing after it.
  glm::vec2 snapInterval{0.0f};
  /// Pages rather than cards: a released drag rests one stride on from where it began
  /// when flicked or pulled a fifth of a stride that way, else back where it began.
  bool flickPages = false;
  /// Seconds a released list takes to glide onto its resting position (about).
  float snapTime = 0.2f;
  Handle<Scrollbar> horizontalScrollbar;
  Handle<Scrollbar> verticalScrollbar;
  /// Runs with normalizedPosition when the content moved or resized.
  UiEvent<glm::vec2> onValueChanged;

  /// Canvas units per second.
  glm::vec2 velocity() const { return velocity_; }
  void SetVelocity(glm::vec2 v) { velocity_ = v; }
  void StopMovement() {
    velocity_ = glm::vec2(0.0f);
    snapping_[0] = snapping_[1] = false;
  }

  /// 0..1 per axis: 0 shows the left / bottom end of the content, 1 the right / top.
  glm::vec2 normalizedPosition();
  void SetNormalizedPosition(glm::vec2 v);
  float horizontalNormalizedPosition();
  float verticalNormalizedPosition();
  void SetHorizontalNormalizedPosition(float v) { SetNormalizedPositionOn(v, 0); }
  void SetVerticalNormalizedPosition(float v) { SetNormalizedPositionOn(v, 1); }

  RectTransform* viewRect() const;
  /// Moves the content so that a control inside it shows in the viewport (in whole
  /// snap strides where the list snaps); keys and gamepads reach hidden items this way.
  void ScrollToShow(RectTransform* child);

  void OnInitializePotentialDrag(PointerEventData& e) override;
  void OnBeginDrag(PointerEventData& e) override;
  void OnDrag(PointerEventData& e) override;
  void OnEndDrag(PointerEventData& e) override;

  void OnEnable() override;
  void OnDisable() override;
  void LateUpdate() override;
  void Reflect(Reflector& r) override;

 private:
  void UpdateBounds();
  glm::vec2 CalculateOffset(glm::vec2 delta) const;
  void SetContentAnchoredPosition(glm::vec2 position);
  void SetNormalizedPositionOn(float value, int axis);
  float NormalizedOn(int axis);
  void UpdateScrollbars(glm::vec2 offset);
  bool CursorInView(glm::vec2 screen, glm::vec2& local) const;
  float ScrolledOn(int axis) const;
  void StartSnap(bool released = false);

  glm::vec2 velocity_{0.0f};
  bool dragging_ = false;
  // Per axis: gliding onto snapTarget_ (the content's anchored position there).
  bool snapping_[2] = {false, false};
  glm::vec2 snapTarget_{0.0f};
  glm::vec2 pointerStart_{0.0f};
  glm::vec2 contentStart_{0.0f};
  glm::vec2 scrolledAtDrag_{0.0f};
  Rect viewBounds_, contentBounds_;
  Rect prevViewBounds_, prevContentBounds_;
  glm::vec2 prevPosition_{0.0f};
  bool hasPrev_ = false;
  int hListener_ = 0, vListener_ = 0;
  bool updatingScrollbars_ = false;
};

}  // namespace qv::ui

QV_UI_ENUM_NAMES(ScrollRect::MovementType, "Unrestricted", "Elastic", "Clamped")
