/*
 * Scrolls a content rectangle behind a view rectangle by drags, glides, springs back, snapping to
 * strides and scrollbars. UpdateBounds measures both rectangles in the view's local space, and
 * CalculateOffset, ScrolledOn and StartSnap work from that stored measurement, so it has to be
 * fresh when they run. The drag handlers move the content directly and leave a velocity or a snap
 * target behind. LateUpdate carries that motion on after the release, then reports a changed
 * position to the scrollbars and to onValueChanged.
 */
#include "engine/ui/scroll_rect.h"

#include <algorithm>
#include <cmath>

#include <glm/common.hpp>

#include "engine/core/registry.h"
#include "engine/core/time.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/scrollbar.h"
#include "engine/ui/ui_system.h"

namespace qv::ui {

QV_REGISTER_COMPONENT(ScrollRect)

namespace {

// Turns a pull past the edge into the smaller distance the content really gives, keeping the sign.
// The result nears viewSize but does not reach it, however long the pull: 100 units over in a view
// of 400 gives 400 * (1 - 1 / 1.1375), about 48.
float RubberDelta(float overStretching, float viewSize) {
  if (viewSize <= 0) return 0;
  return (1 - 1 / (std::abs(overStretching) * 0.55f / viewSize + 1)) * viewSize *
         (overStretching < 0 ? -1.0f : 1.0f);
}

// Unity's Mathf.SmoothDamp without a speed limit.
float SmoothDamp(float current, float target, float& velocity, float smoothTime, float dt) {
  smoothTime = std::max(0.0001f, smoothTime);
  float omega = 2.0f / smoothTime;
  float x = omega * dt;
  float e = 1.0f / (1.0f + x + 0.48f * x * x + 0.235f * x * x * x);
  float change = current - target;
  float originalTo = target;
  target = current - change;
  float temp = (velocity + omega * change) * dt;
  velocity = (velocity - omega * temp) * e;
  float out = target + (change + temp) * e;
  // True once the step has passed the target; landing exactly on it, with no speed left, prevents
  // a swing around it.
  if ((originalTo - current > 0.0f) == (out > originalTo)) {
    out = originalTo;
    velocity = (out - originalTo) / dt;
  }
  return out;
}

}  // namespace

RectTransform* ScrollRect::viewRect() const {
  RectTransform* v = viewport.Get();
  return v ? v : rectTransform();
}

// Despite the name, true only means that the screen point could be converted to the view's space;
// it may lie outside the rectangle. A drag can therefore go on beyond the view's edge. On failure
// local keeps its old value.
bool ScrollRect::CursorInView(glm::vec2 screen, glm::vec2& local) const {
  RectTransform* view = viewRect();
  if (!view) return false;
  auto p = view->ScreenToLocal(screen);
  if (!p) return false;
  local = *p;
  return true;
}

void ScrollRect::UpdateBounds() {
  RectTransform* view = viewRect();
  RectTransform* c = content.Get();
  if (!view) return;
  viewBounds_ = view->rect();
  if (!c) {
    contentBounds_ = {};
    return;
  }
  auto corners = c->GetWorldCorners();
  // The matrix inverted next has to reflect the view's current anchors and those of its ancestors.
  view->SyncHierarchy();
  glm::mat4 toView = glm::inverse(view->transform()->localToWorldMatrix());
  // Starts inside out so that the first corner sets both ends. Rotated or scaled content is
  // measured by its bounding box in the view.
  glm::vec2 lo(INFINITY), hi(-INFINITY);
  for (const auto& w : corners) {
    glm::vec2 p(toView * glm::vec4(w, 1.0f));
    lo = glm::min(lo, p), hi = glm::max(hi, p);
  }
  // Content smaller than the view counts as view-sized, placed by its pivot.
  glm::vec2 size = hi - lo, centre = (lo + hi) * 0.5f;
  glm::vec2 excess = viewBounds_.size() - size;
  glm::vec2 pivot = c->pivot();
  for (int a = 0; a < 2; ++a)
    if (excess[a] > 0) {
      // Padding goes to the side away from the pivot. With a view 400 high, content 100 high and
      // pivot y 1, the centre drops by 300 * 0.5 = 150 and the height becomes 400, so the top edge
      // stays where it was.
      centre[a] -= excess[a] * (pivot[a] - 0.5f);
      size[a] = viewBounds_.size()[a];
    }
  contentBounds_ = Rect(centre.x - size.x * 0.5f, centre.y - size.y * 0.5f, size.x, size.y);
}

// The correction that brings the content back to cover the view after a move by delta; zero if it
// still covers it, on a disabled axis, or when movement is unrestricted. With a view from 0 to
// 400, content from 0 to 1000 and delta.x 50, a gap of 50 opens at the left and the result is -50.
// The 0.001 tolerance ignores rounding.
glm::vec2 ScrollRect::CalculateOffset(glm::vec2 delta) const {
  glm::vec2 offset(0.0f);
  if (movementType == MovementType::Unrestricted) return offset;
  glm::vec2 lo = contentBounds_.min(), hi = contentBounds_.max();
  if (horizontal) {
    lo.x += delta.x, hi.x += delta.x;
    float minOffset = viewBounds_.xMin() - lo.x, maxOffset = viewBounds_.xMax() - hi.x;
    if (minOffset < -0.001f)
      offset.x = minOffset;
    else if (maxOffset > 0.001f)
      offset.x = maxOffset;
  }
  if (vertical) {
    lo.y += delta.y, hi.y += delta.y;
    float minOffset = viewBounds_.yMin() - lo.y, maxOffset = viewBounds_.yMax() - hi.y;
    if (maxOffset > 0.001f)
      offset.y = maxOffset;
    else if (minOffset < -0.001f)
      offset.y = minOffset;
  }
  return offset;
}

// A disabled axis keeps its current position whatever is asked. Bounds are measured again after a
// move, so later steps in the same frame see the new place.
void ScrollRect::SetContentAnchoredPosition(glm::vec2 position) {
  RectTransform* c = content.Get();
  if (!c) return;
  glm::vec2 now = c->anchoredPosition();
  if (!horizontal) position.x = now.x;
  if (!vertical) position.y = now.y;
  if (position != now) {
    c->SetAnchoredPosition(position);
    UpdateBounds();
  }
}

void ScrollRect::ScrollToShow(RectTransform* child) {
  RectTransform* c = content.Get();
  RectTransform* view = viewRect();
  if (!c || !view || !child) return;
  Rect v = view->ScreenRect(), r = child->ScreenRect(), cr = c->ScreenRect();
  // Screen pixels per content unit, taken from the width and used for both axes. Content without
  // width gives 0 and ends the call, which avoids a division by zero.
  float scale = c->rect().width > 0 ? cr.width / c->rect().width : 0;
  if (scale <= 0) return;
  glm::vec2 units{0.0f};
  for (int a = 0; a < 2; ++a) {
    float lo = a == 0 ? r.xMin() : r.yMin(), hi = a == 0 ? r.xMax() : r.yMax();
    float vlo = a == 0 ? v.xMin() : v.yMin(), vhi = a == 0 ? v.xMax() : v.yMax();
    // A child larger than the view and sticking out on both sides is aligned by its left or bottom
    // edge.
    float shift = lo < vlo ? vlo - lo : hi > vhi ? vhi - hi : 0;
    units[a] = shift / scale;
    // Rounds away from zero to whole strides, so the child is not left partly hidden: a step of
    // 100 turns -130 into -200. The small subtraction keeps a shift that is a hair over 200 from
    // becoming 300.
    if (const float step = snapInterval[a]; step > 0 && units[a] != 0)
      units[a] = std::copysign(std::ceil(std::abs(units[a]) / step - 1e-3f) * step, units[a]);
  }
  if (units == glm::vec2(0.0f)) return;
  StopMovement();
  SetContentAnchoredPosition(c->anchoredPosition() + units);
}

void ScrollRect::OnInitializePotentialDrag(PointerEventData&) {
  // Cleared before StartSnap, which would otherwise add the old glide to its aim.
  velocity_ = glm::vec2(0.0f);
  // A touch stops a glide; one that was settling settles where the touch held it.
  if (snapping_[0] || snapping_[1]) StartSnap();
}

void ScrollRect::OnBeginDrag(PointerEventData& e) {
  if (!IsActive() || !content) return;
  UpdateBounds();
  if (!CursorInView(e.position, pointerStart_)) return;
  // OnDrag works from these starting points rather than from frame-to-frame movement, so errors do
  // not add up.
  contentStart_ = content->anchoredPosition();
  scrolledAtDrag_ = {ScrolledOn(0), ScrolledOn(1)};
  dragging_ = true;
  snapping_[0] = snapping_[1] = false;
}

void ScrollRect::OnDrag(PointerEventData& e) {
  if (!dragging_ || !IsActive() || !content) return;
  glm::vec2 local;
  if (!CursorInView(e.position, local)) return;
  UpdateBounds();
  glm::vec2 position = contentStart_ + (local - pointerStart_);
  glm::vec2 offset = CalculateOffset(position - content->anchoredPosition());
  // This puts the content exactly at the limit; elastic movement then gives back the damped part
  // of the pull.
  position += offset;
  if (movementType == MovementType::Elastic) {
    if (offset.x != 0) position.x -= RubberDelta(offset.x, viewBounds_.width);
    if (offset.y != 0) position.y -= RubberDelta(offset.y, viewBounds_.height);
  }
  SetContentAnchoredPosition(position);
}

void ScrollRect::OnEndDrag(PointerEventData&) {
  if (!dragging_) return;
  dragging_ = false;
  StartSnap(true);
}

// Distance scrolled from the start of the list; negative when the content is pulled back past its
// start.
float ScrollRect::ScrolledOn(int axis) const {
  // Lists start at the left and at the top.
  return axis == 0 ? viewBounds_.xMin() - contentBounds_.xMin()
                   : contentBounds_.yMax() - viewBounds_.yMax();
}

void ScrollRect::StartSnap(bool released) {
  RectTransform* c = content.Get();
  if (!c) return;
  UpdateBounds();
  for (int a = 0; a < 2; ++a) {
    snapping_[a] = false;
    const float step = snapInterval[a];
    if (step <= 0 || !(a == 0 ? horizontal : vertical)) continue;
    // Moving the content right scrolls back towards the start; moving it up scrolls on.
    const float sign = a == 0 ? -1.0f : 1.0f;
    // Where the glide would have stopped: keeping decelerationRate^t of its speed, it
    // covers speed / ln(1 / rate).
    float glide = 0;
    // The logarithm is zero at a rate of 1 and infinite at 0, hence the open range. A speed of
    // 1000 with a rate of 0.135 glides about 500 units.
    if (inertia && decelerationRate > 0 && decelerationRate < 1)
      glide = velocity_[a] / -std::log(decelerationRate);
    const float scrolled = ScrolledOn(a);
    const float end = std::max(0.0f, contentBounds_.size()[a] - viewBounds_.size()[a]);
    const float aim = scrolled + sign * glide;
    // The nearest whole stride, or the far end, which a content of no whole number of
    // strides still reaches.
    const float lo = std::clamp(std::floor(aim / step) * step, 0.0f, end);
    const float hi = std::min(lo + step, end);
    // With a step of 100, an end of 250 and an aim of 230, the candidates are 200 and 250, and 250
    // wins. A tie goes to the lower one.
    float rest = std::abs(aim - lo) <= std::abs(hi - aim) ? lo : hi;
    if (flickPages && released) {
      // Canvas units a second that count as a flick, whatever the distance.
      constexpr float kFlick = 400.0f;
      // The page the drag began on, so one release turns one page at most. With pages of 300, a
      // slow drag from 300 to 370 passes the 20% mark of 60 and rests at 600; a fast flick decides
      // by its direction alone.
      const float from = std::clamp(std::round(scrolledAtDrag_[a] / step) * step, 0.0f, end);
      const float speed = sign * velocity_[a];
      const float pulled = scrolled - from;
      int turn = 0;
      if (std::abs(speed) >= kFlick)
        turn = speed > 0 ? 1 : -1;
      else if (std::abs(pulled) >= step * 0.2f)
        turn = pulled > 0 ? 1 : -1;
      rest = std::clamp(from + float(turn) * step, 0.0f, end);
    }
    // Converts the scroll distance still to go into a content position: 20 further on means 20 up,
    // or 20 to the left.
    snapTarget_[a] = c->anchoredPosition()[a] + sign * (rest - scrolled);
    snapping_[a] = true;
  }
}

void ScrollRect::LateUpdate() {
  RectTransform* c = content.Get();
  if (!c) return;
  UpdateBounds();
  float dt = Time::unscaledDeltaTime();
  glm::vec2 offset = CalculateOffset(glm::vec2(0.0f));
  if (dt > 0 && !dragging_ &&
      (offset != glm::vec2(0.0f) || velocity_ != glm::vec2(0.0f) || snapping_[0] || snapping_[1])) {
    glm::vec2 position = c->anchoredPosition();
    for (int a = 0; a < 2; ++a) {
      // One rule moves each axis, in this order: snapping, springing back, gliding, standing
      // still.
      if (snapping_[a]) {
        // The resting position lies within the bounds, so this also pulls an
        // overstretched content back.
        float speed = velocity_[a];
        position[a] = SmoothDamp(position[a], snapTarget_[a], speed, snapTime, dt);
        // The spring only creeps up on its target, so the last half unit is closed at once to end
        // the snap.
        if (std::abs(position[a] - snapTarget_[a]) < 0.5f) {
          position[a] = snapTarget_[a];
          speed = 0;
          snapping_[a] = false;
        }
        velocity_[a] = speed;
      } else if (movementType == MovementType::Elastic && offset[a] != 0) {
        float speed = velocity_[a];
        position[a] = SmoothDamp(position[a], position[a] + offset[a], speed, elasticity, dt);
        if (std::abs(speed) < 1) speed = 0;
        velocity_[a] = speed;
      } else if (inertia) {
        // The power of dt makes the slowdown independent of frame rate: at a rate of 0.135, half a
        // second leaves about 37% of the speed.
        velocity_[a] *= std::pow(decelerationRate, dt);
        if (std::abs(velocity_[a]) < 1) velocity_[a] = 0;
        position[a] += velocity_[a] * dt;
      } else {
        velocity_[a] = 0;
      }
    }
    if (movementType == MovementType::Clamped)
      position += CalculateOffset(position - c->anchoredPosition());
    SetContentAnchoredPosition(position);
  }
  if (dragging_ && inertia && dt > 0) {
    // Needs prevPosition_ from before this frame's update below. Blending smooths out uneven
    // frames, and a pointer held still lets the velocity fade, so the release does not fling the
    // content.
    glm::vec2 fresh = (c->anchoredPosition() - prevPosition_) / dt;
    velocity_ = glm::mix(velocity_, fresh, std::min(1.0f, dt * 10));
  }
  if (!hasPrev_ || viewBounds_ != prevViewBounds_ || contentBounds_ != prevContentBounds_ ||
      c->anchoredPosition() != prevPosition_) {
    UpdateScrollbars(offset);
    onValueChanged.Invoke(normalizedPosition());
    // Stored after the listeners have run, so a move one of them makes through
    // SetNormalizedPosition does not raise a second event in the next frame.
    prevViewBounds_ = viewBounds_;
    prevContentBounds_ = contentBounds_;
    prevPosition_ = c->anchoredPosition();
    hasPrev_ = true;
  }
}

// 0 at the left or bottom, 1 at the right or top, and beyond that range while overstretched. With
// a view of 400 and content of 1000 starting 150 below the view's bottom, it is 150 / 600 = 0.25.
float ScrollRect::NormalizedOn(int axis) {
  UpdateBounds();
  float contentSize = contentBounds_.size()[axis], viewSize = viewBounds_.size()[axis];
  // Nothing is hidden here, so the division below would be by about zero; the answer is just one
  // end or the other.
  if (contentSize <= viewSize + 1e-4f)
    return viewBounds_.min()[axis] > contentBounds_.min()[axis] + 1e-4f ? 1.0f : 0.0f;
  return (viewBounds_.min()[axis] - contentBounds_.min()[axis]) / (contentSize - viewSize);
}

float ScrollRect::horizontalNormalizedPosition() { return NormalizedOn(0); }
float ScrollRect::verticalNormalizedPosition() { return NormalizedOn(1); }
glm::vec2 ScrollRect::normalizedPosition() { return {NormalizedOn(0), NormalizedOn(1)}; }

void ScrollRect::SetNormalizedPosition(glm::vec2 v) {
  SetNormalizedPositionOn(v.x, 0);
  SetNormalizedPositionOn(v.y, 1);
}

void ScrollRect::SetNormalizedPositionOn(float value, int axis) {
  RectTransform* c = content.Get();
  if (!c) return;
  // Items added this frame must be laid out before the content's size means anything.
  if (auto* ui = UiSystem::Find()) ui->UpdateLayout();
  UpdateBounds();
  float hidden = contentBounds_.size()[axis] - viewBounds_.size()[axis];
  // NormalizedOn solved for the content's edge: 0.25 with 600 hidden puts it 150 before the view's
  // edge.
  float contentMin = viewBounds_.min()[axis] - value * hidden;
  float delta = contentMin - contentBounds_.min()[axis];
  if (std::abs(delta) > 0.01f) {
    glm::vec2 p = c->anchoredPosition();
    p[axis] += delta;
    c->SetAnchoredPosition(p);
    velocity_[axis] = 0;
    UpdateBounds();
  }
  // Done even when nothing moved, or LateUpdate would pull the content on to the old snap target.
  snapping_[axis] = false;
}

void ScrollRect::UpdateScrollbars(glm::vec2 offset) {
  if (updatingScrollbars_) return;
  updatingScrollbars_ = true;
  auto size = [&](int a) {
    // The handle shrinks while the content is overstretched: a view of 400 over content of 1000
    // gives 0.4, but 0.3 when 100 past the edge.
    float content = contentBounds_.size()[a];
    return content > 0
               ? std::clamp((viewBounds_.size()[a] - std::abs(offset[a])) / content, 0.0f, 1.0f)
               : 1.0f;
  };
  if (Scrollbar* h = horizontalScrollbar.Get()) {
    h->size = size(0);
    // A notifying set would reach the listener added in OnEnable and move the content again.
    h->SetValueWithoutNotify(horizontalNormalizedPosition());
  }
  if (Scrollbar* v = verticalScrollbar.Get()) {
    v->size = size(1);
    v->SetValueWithoutNotify(verticalNormalizedPosition());
  }
  updatingScrollbars_ = false;
}

void ScrollRect::OnEnable() {
  if (Scrollbar* h = horizontalScrollbar.Get())
    hListener_ =
        h->onValueChanged.AddListener([this](float v) { SetHorizontalNormalizedPosition(v); });
  if (Scrollbar* v = verticalScrollbar.Get())
    vListener_ =
        v->onValueChanged.AddListener([this](float x) { SetVerticalNormalizedPosition(x); });
  // Makes the next LateUpdate report the position even if nothing has moved.
  hasPrev_ = false;
}

void ScrollRect::OnDisable() {
  // The listeners hold this object's pointer, so they must not outlast its enabled time.
  if (Scrollbar* h = horizontalScrollbar.Get()) h->onValueChanged.RemoveListener(hListener_);
  if (Scrollbar* v = verticalScrollbar.Get()) v->onValueChanged.RemoveListener(vListener_);
  dragging_ = false;
  StopMovement();
}

// Covers settings and references; running state such as velocity_ and snapping_ is not passed on.
void ScrollRect::Reflect(Reflector& r) {
  r.Field("content", content);
  r.Field("viewport", viewport);
  r.Field("horizontal", horizontal);
  r.Field("vertical", vertical);
  r.Field("movementType", movementType);
  r.Field("elasticity", elasticity);
  r.Field("inertia", inertia);
  r.Field("decelerationRate", decelerationRate);
  r.Field("snapInterval", snapInterval);
  r.Field("snapTime", snapTime);
  r.Field("flickPages", flickPages);
  r.Field("horizontalScrollbar", horizontalScrollbar);
  r.Field("verticalScrollbar", verticalScrollbar);
  r.Field("onValueChanged", onValueChanged);
}

}  // namespace qv::ui
