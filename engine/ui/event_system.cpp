/*
 * Turns the polled mouse into handler calls on UI objects. Process brings the layout up to date,
 * raycasts, sends hover changes and then runs Press, Move and Release in that order, so a press
 * and release seen in the same pass still make a click. data_ carries the press target, drag
 * target and click eligibility from Press through to Release, and pressed_ keeps Move and Release
 * from running without a press. Objects are remembered between passes as handles, which are
 * resolved again before use.
 */
#include "engine/ui/event_system.h"

#include <algorithm>

#include <glm/geometric.hpp>

#include "engine/core/game_object.h"
#include "engine/core/input.h"
#include "engine/ui/ui_system.h"

namespace qv::ui {
namespace {

// The object itself or the nearest ancestor with an enabled handler of that kind.
template <class H>
GameObject* FindHandler(GameObject* go) {
  for (; go; go = go->transform()->parent() ? go->transform()->parent()->gameObject() : nullptr) {
    // An inactive object is passed over, but the search still goes on to its ancestors.
    if (!go->activeInHierarchy()) continue;
    for (const auto& c : go->components())
      if (dynamic_cast<H*>(c.get()) && c->enabled()) return go;
  }
  return nullptr;
}

// Calls every enabled handler of that kind on the object. Handlers may
// destroy objects or add components, so the targets are taken first.
template <class H, class Fn>
void Execute(GameObject* go, Fn&& fn) {
  if (!go) return;
  std::vector<Handle<Component>> targets;
  for (const auto& c : go->components())
    if (dynamic_cast<H*>(c.get())) targets.emplace_back(c.get());
  // Each target is resolved and checked again just before its call, so one that an earlier handler
  // destroyed or disabled is skipped.
  for (const auto& h : targets)
    if (Component* c = h.Get(); c && c->isActiveAndEnabled()) fn(*dynamic_cast<H*>(c));
}

}  // namespace

EventSystem* EventSystem::current() {
  World* w = World::Current();
  return w ? &w->GetSystem<EventSystem>() : nullptr;
}

GameObject* EventSystem::pointerOverGameObject() {
  auto* ui = UiSystem::Find();
  if (!ui) return nullptr;
  // Layout comes first so that the raycast tests rects as they stand now.
  ui->UpdateLayout();
  auto hits = ui->Raycast(Input::mousePosition());
  return hits.empty() ? nullptr : hits.front().gameObject;
}

bool EventSystem::IsPointerOverGameObject() { return pointerOverGameObject() != nullptr; }

void EventSystem::SetSelectedGameObject(GameObject* object) {
  GameObject* old = selected_.Get();
  if (old == object) return;
  // Stored before the callbacks, so an OnDeselect handler may itself select something else. The
  // check below then skips OnSelect for an object that has already lost the selection.
  selected_ = object;
  Execute<IDeselectHandler>(old, [](IDeselectHandler& h) { h.OnDeselect(); });
  if (selected_.Get() == object)
    Execute<ISelectHandler>(object, [](ISelectHandler& h) { h.OnSelect(); });
}

void EventSystem::OnUpdate() { Process(); }

void EventSystem::Process() {
  auto* ui = UiSystem::Find();
  if (!ui) return;
  ui->UpdateLayout();
  glm::vec2 pos = Input::mousePosition();
  auto hits = ui->Raycast(pos);
  GameObject* over = hits.empty() ? nullptr : hits.front().gameObject;
  // Must come before position is overwritten, since it still needs the previous pass's value.
  data_.delta = pos - data_.position;
  data_.position = pos;
  data_.pointerEnter = over;
  UpdateHover(over);
  if (Input::GetMouseButtonDown(0)) Press(over);
  if (pressed_) Move();
  if (pressed_ && Input::GetMouseButtonUp(0)) Release(over);
}

void EventSystem::UpdateHover(GameObject* over) {
  std::vector<Handle<GameObject>> chain;
  for (GameObject* g = over; g;
       g = g->transform()->parent() ? g->transform()->parent()->gameObject() : nullptr)
    chain.emplace_back(g);
  auto contains = [](const std::vector<Handle<GameObject>>& v, const Handle<GameObject>& h) {
    return std::find(v.begin(), v.end(), h) != v.end();
  };
  auto old = std::move(hovered_);
  // Replaced before any handler runs; the loops below work on local lists. Moving from child A to
  // its sibling B under a panel P turns the list A, P into B, P: A gets an exit, then B an enter,
  // and P gets neither.
  hovered_ = chain;
  for (const auto& h : old)
    if (!contains(chain, h))
      Execute<IPointerExitHandler>(h.Get(),
                                   [&](IPointerExitHandler& x) { x.OnPointerExit(data_); });
  for (const auto& h : chain)
    if (!contains(old, h))
      Execute<IPointerEnterHandler>(h.Get(),
                                    [&](IPointerEnterHandler& x) { x.OnPointerEnter(data_); });
}

void EventSystem::Press(GameObject* over) {
  data_.pressPosition = data_.position;
  // Movement that led up to the press is not part of it, so it must not reach the drag handlers.
  data_.delta = glm::vec2(0.0f);
  data_.eligibleForClick = true;
  data_.dragging = false;

  // Pressing anything but the selected control takes the selection away (Unity does the same).
  if (FindHandler<ISelectHandler>(over) != selected_.Get()) SetSelectedGameObject(nullptr);

  GameObject* pressed = FindHandler<IPointerDownHandler>(over);
  Execute<IPointerDownHandler>(pressed, [&](IPointerDownHandler& h) { h.OnPointerDown(data_); });
  // An object that handles only clicks can still be the press target, though it gets no down
  // event.
  if (!pressed) pressed = FindHandler<IPointerClickHandler>(over);
  data_.pointerPress = pressed;
  data_.rawPointerPress = over;
  // Looked up apart from the press target, so a button and the scrolling area around it can both
  // be tracked until the pointer shows which one is meant.
  data_.pointerDrag = FindHandler<IDragHandler>(over);
  Execute<IInitializePotentialDragHandler>(
      data_.pointerDrag.Get(),
      [&](IInitializePotentialDragHandler& h) { h.OnInitializePotentialDrag(data_); });
  pressed_ = true;
}

void EventSystem::Move() {
  GameObject* drag = data_.pointerDrag.Get();
  if (!drag) return;
  // Measured in a straight line from the press point, not along the path: from (100, 100) to (106,
  // 108) is 10 pixels, which just reaches the default threshold.
  if (!data_.dragging && glm::length(data_.position - data_.pressPosition) >= pixelDragThreshold) {
    data_.dragging = true;
    Execute<IBeginDragHandler>(drag, [&](IBeginDragHandler& h) { h.OnBeginDrag(data_); });
  }
  if (!data_.dragging) return;
  // A drag that starts ends the press of a button under it: no click.
  if (GameObject* press = data_.pointerPress.Get(); press && press != drag) {
    Execute<IPointerUpHandler>(press, [&](IPointerUpHandler& h) { h.OnPointerUp(data_); });
    data_.eligibleForClick = false;
    // With the target cleared, Release does not send it a second OnPointerUp.
    data_.pointerPress = nullptr;
    data_.rawPointerPress = nullptr;
  }
  // A pointer held still during a drag sends no OnDrag.
  if (data_.delta != glm::vec2(0.0f))
    Execute<IDragHandler>(drag, [&](IDragHandler& h) { h.OnDrag(data_); });
}

void EventSystem::Release(GameObject* over) {
  GameObject* press = data_.pointerPress.Get();
  Execute<IPointerUpHandler>(press, [&](IPointerUpHandler& h) { h.OnPointerUp(data_); });
  // The click handler is searched upwards from whatever is under the pointer now, so releasing
  // over a button's label still clicks the button if the label has no click handler of its own.
  // OnPointerUp has been sent by then, wherever the pointer was released.
  if (press && data_.eligibleForClick && FindHandler<IPointerClickHandler>(over) == press)
    Execute<IPointerClickHandler>(press, [&](IPointerClickHandler& h) { h.OnPointerClick(data_); });
  if (GameObject* drag = data_.pointerDrag.Get(); drag && data_.dragging)
    Execute<IEndDragHandler>(drag, [&](IEndDragHandler& h) { h.OnEndDrag(data_); });
  // Reset last, so the up, click and end-drag handlers can still read the press from data_.
  data_.pointerPress = nullptr;
  data_.rawPointerPress = nullptr;
  data_.pointerDrag = nullptr;
  data_.dragging = false;
  data_.eligibleForClick = false;
  pressed_ = false;
}

}  // namespace qv::ui
