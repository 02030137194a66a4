/*
 * Turns anchors, pivot, anchoredPosition and sizeDelta into a rect and a Transform position, and
 * maps between screen and local space. Other code may move the Transform too, so the last written
 * position and reference point are kept: TakeInTransformMove folds an outside move into
 * anchoredPosition_, and WriteLocalPosition pushes the result back. Setters that shift the
 * reference point must take in a move first, then change the field, then write. World-space
 * queries call SyncHierarchy before using the matrix, as ancestors may be out of date. While a
 * canvas drives the element, taking in and writing do nothing.
 */
#include "engine/ui/rect_transform.h"

#include <cmath>
#include <vector>

#include "engine/core/game_object.h"
#include "engine/core/registry.h"
#include "engine/render/draw_list.h"
#include "engine/ui/canvas.h"

namespace qv::ui {

QV_REGISTER_COMPONENT(RectTransform)

Canvas* RectTransform::DrivingCanvas() const { return drivingCanvas_.Get(); }

RectTransform* RectTransform::parentRectTransform() const {
  Transform* p = transform() ? transform()->parent() : nullptr;
  return p ? p->gameObject()->GetComponent<RectTransform>() : nullptr;
}

Rect RectTransform::ParentRect() const {
  RectTransform* p = parentRectTransform();
  return p ? p->rect() : Rect{};
}

// In a parent spanning -100 to 100, anchors 0.25 and 0.75 give lo = -50 and hi = 50, and a pivot
// of 0.5 puts the reference at 0. With coinciding anchors the pivot has no effect here.
glm::vec2 RectTransform::AnchorReference(const Rect& p) const {
  glm::vec2 lo = p.min() + p.size() * anchorMin_;
  glm::vec2 hi = p.min() + p.size() * anchorMax_;
  return lo + (hi - lo) * pivot_;
}

Rect RectTransform::RectIn(const Rect& p) const {
  if (Canvas* c = DrivingCanvas()) {
    // The canvas gets its update before drivenSize_ is read. A driven rect is centred on the
    // origin, whatever pivot_ holds.
    c->UpdateRootTransform();
    return {-drivenSize_.x * 0.5f, -drivenSize_.y * 0.5f, drivenSize_.x, drivenSize_.y};
  }
  // A parent 200 wide with anchors 0 to 1 and a sizeDelta of -20 gives a width of 180; with pivot
  // 0.5, x starts at -90.
  glm::vec2 size = p.size() * (anchorMax_ - anchorMin_) + sizeDelta_;
  return {-pivot_.x * size.x, -pivot_.y * size.y, size.x, size.y};
}

Rect RectTransform::rect() const { return RectIn(ParentRect()); }

void RectTransform::TakeInTransformMove() const {
  if (!written_ || DrivingCanvas() || !transform()) return;
  glm::vec2 lp(transform()->localPosition());
  // The reference saved with the last write is subtracted, not a fresh one, so a parent resized
  // since then is not mistaken for a move. Calling this twice before the next write gives the same
  // result.
  if (lp != writtenPosition_) anchoredPosition_ = lp - writtenReference_;
}

void RectTransform::WriteLocalPosition(const Rect& parentRect) const {
  if (DrivingCanvas() || !transform()) return;
  glm::vec2 ref = AnchorReference(parentRect);
  glm::vec2 want = ref + anchoredPosition_;
  glm::vec3 lp = transform()->localPosition();
  // Only x and y are driven, so z is kept; an unchanged position is not set again.
  if (lp.x != want.x || lp.y != want.y) transform()->SetLocalPosition({want, lp.z});
  written_ = true;
  writtenPosition_ = want;
  writtenReference_ = ref;
}

Rect RectTransform::SyncWithParent(const Rect& parentRect) const {
  TakeInTransformMove();
  WriteLocalPosition(parentRect);
  return RectIn(parentRect);
}

void RectTransform::SyncHierarchy() const {
  // Top down, so each parent has its final place before its child is placed in it.
  std::vector<const RectTransform*> chain;
  for (const RectTransform* r = this; r; r = r->parentRectTransform()) chain.push_back(r);
  // The chain ends at the first parent without a RectTransform, so the outermost element is laid
  // out in an empty rect at the origin.
  Rect parent{};
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) parent = (*it)->SyncWithParent(parent);
}

glm::vec2 RectTransform::anchoredPosition() const {
  TakeInTransformMove();
  return anchoredPosition_;
}

// No move is taken in first, because v replaces whatever it would have changed.
void RectTransform::SetAnchoredPosition(glm::vec2 v) {
  anchoredPosition_ = v;
  WriteLocalPosition(ParentRect());
}

void RectTransform::SetAnchorMin(glm::vec2 v) {
  TakeInTransformMove();
  anchorMin_ = v;
  WriteLocalPosition(ParentRect());
}

void RectTransform::SetAnchorMax(glm::vec2 v) {
  TakeInTransformMove();
  anchorMax_ = v;
  WriteLocalPosition(ParentRect());
}

void RectTransform::SetPivot(glm::vec2 v) {
  TakeInTransformMove();
  pivot_ = v;
  WriteLocalPosition(ParentRect());
}

glm::vec2 RectTransform::offsetMin() const { return anchoredPosition() - sizeDelta_ * pivot_; }
glm::vec2 RectTransform::offsetMax() const {
  return anchoredPosition() + sizeDelta_ * (glm::vec2(1.0f) - pivot_);
}

// Keeps the upper-right corner in place. With pivot 0.5, size 100 and position 0, offsetMin is
// -50; setting it to -30 makes offset 20, size 80 and position 10, so offsetMax is still 50. The
// offsetMin() call also brings anchoredPosition_ up to date before it is used below.
void RectTransform::SetOffsetMin(glm::vec2 v) {
  glm::vec2 offset = v - offsetMin();
  sizeDelta_ -= offset;
  SetAnchoredPosition(anchoredPosition_ + offset * (glm::vec2(1.0f) - pivot_));
}

void RectTransform::SetOffsetMax(glm::vec2 v) {
  glm::vec2 offset = v - offsetMax();
  sizeDelta_ += offset;
  SetAnchoredPosition(anchoredPosition_ + offset * pivot_);
}

void RectTransform::SetSizeWithCurrentAnchors(Axis axis, float size) {
  int i = int(axis);
  // The anchors' span already supplies part of the length: for a size of 150 in a parent of 200
  // with a span of 0.5, sizeDelta becomes 50. The position does not depend on sizeDelta, so none
  // is written and the rect grows about its pivot.
  sizeDelta_[i] = size - ParentRect().size()[i] * (anchorMax_[i] - anchorMin_[i]);
}

void RectTransform::SetInsetAndSizeFromParentEdge(Edge edge, float inset, float size) {
  TakeInTransformMove();
  int axis = (edge == Edge::Top || edge == Edge::Bottom) ? 1 : 0;
  bool end = edge == Edge::Top || edge == Edge::Right;
  float anchor = end ? 1.0f : 0.0f;
  anchorMin_[axis] = anchor;
  anchorMax_[axis] = anchor;
  sizeDelta_[axis] = size;
  // Measured from the anchored edge to the pivot, with y up. For inset 10, size 100 and pivot 0.5,
  // the left edge gives 60 and the right edge -60.
  anchoredPosition_[axis] =
      end ? -inset - size * (1.0f - pivot_[axis]) : inset + size * pivot_[axis];
  WriteLocalPosition(ParentRect());
}

std::array<glm::vec3, 4> RectTransform::GetLocalCorners() const {
  Rect r = rect();
  return {glm::vec3(r.xMin(), r.yMin(), 0), glm::vec3(r.xMin(), r.yMax(), 0),
          glm::vec3(r.xMax(), r.yMax(), 0), glm::vec3(r.xMax(), r.yMin(), 0)};
}

std::array<glm::vec3, 4> RectTransform::GetWorldCorners() const {
  SyncHierarchy();
  auto corners = GetLocalCorners();
  const glm::mat4& m = transform()->localToWorldMatrix();
  for (auto& c : corners) c = glm::vec3(m * glm::vec4(c, 1.0f));
  return corners;
}

Rect RectTransform::ScreenRect() const {
  auto c = GetWorldCorners();
  glm::vec2 lo(c[0]), hi(c[0]);
  for (const auto& p : c) lo = glm::min(lo, glm::vec2(p)), hi = glm::max(hi, glm::vec2(p));
  return Rect::MinMax(lo, hi);
}

glm::vec2 RectTransform::ScreenCenter() const {
  SyncHierarchy();
  glm::vec2 c = rect().center();
  return glm::vec2(transform()->localToWorldMatrix() * glm::vec4(c, 0.0f, 1.0f));
}

std::optional<glm::vec2> RectTransform::ScreenToLocal(glm::vec2 screen) const {
  SyncHierarchy();
  glm::mat3 m = AffineFromWorld(transform()->localToWorldMatrix());
  // A zero scale flattens the rect and leaves no inverse; ContainsScreenPoint then answers false.
  if (std::abs(glm::determinant(m)) < 1e-12f) return std::nullopt;
  glm::vec3 local = glm::inverse(m) * glm::vec3(screen, 1.0f);
  return glm::vec2(local);
}

bool RectTransform::ContainsScreenPoint(glm::vec2 screen) const {
  auto local = ScreenToLocal(screen);
  return local && rect().Contains(*local);
}

void RectTransform::Reflect(Reflector& r) {
  // Takes in a pending Transform move, so the saved anchoredPosition matches where the element
  // stands.
  if (r.IsSaving()) TakeInTransformMove();
  r.Field("anchorMin", anchorMin_);
  r.Field("anchorMax", anchorMax_);
  r.Field("pivot", pivot_);
  r.Field("anchoredPosition", anchoredPosition_);
  r.Field("sizeDelta", sizeDelta_);
  // What was read is the truth, whatever the Transform held before.
  if (r.IsLoading()) written_ = false;
}

}  // namespace qv::ui
