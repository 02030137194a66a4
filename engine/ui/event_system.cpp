/*
 * Turns the pointer and key state of a frame into calls on handler components, found by climbing
 * from the graphic that was hit. Process lays the UI out and hit-tests once, then runs hover,
 * press, move, release and key navigation in that order. data_ carries the press target, drag
 * target and click eligibility from the press to the release, possibly many frames later.
 * Selection (selected_) and key focus (focus_) are separate states: moving the focus does not
 * select, and only an input field is selected by pressing Enter on it.
 */
#include "engine/ui/event_system.h"

#include <algorithm>
#include <cmath>

#include <glm/geometric.hpp>

#include "engine/core/game_object.h"
#include "engine/core/input.h"
#include "engine/core/time.h"
#include "engine/ui/input_field.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/scroll_rect.h"
#include "engine/ui/selectable.h"
#include "engine/ui/ui_system.h"

namespace qv::ui {
namespace {

// Controls whose centres are this close in height read as one row.
constexpr float kRowPixels = 24.0f;

// The object itself or the nearest ancestor with an enabled handler of that kind.
template <class H>
GameObject* FindHandler(GameObject* go) {
  for (; go; go = go->transform()->parent() ? go->transform()->parent()->gameObject() : nullptr) {
    // An inactive object is passed over but the climb goes on to its parents.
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
  // Null is accepted, so callers can pass a handle's Get() straight in.
  if (!go) return;
  std::vector<Handle<Component>> targets;
  for (const auto& c : go->components())
    if (dynamic_cast<H*>(c.get())) targets.emplace_back(c.get());
  // Checked just before each call: a component that an earlier handler destroyed or disabled is
  // left out.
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
  // Lays out and hit-tests afresh instead of returning data_.pointerEnter, which still holds the
  // last pass's answer until Process runs.
  ui->UpdateLayout();
  auto hits = ui->Raycast(Input::mousePosition());
  return hits.empty() ? nullptr : hits.front().gameObject;
}

bool EventSystem::IsPointerOverGameObject() { return pointerOverGameObject() != nullptr; }

void EventSystem::SetSelectedGameObject(GameObject* object) {
  GameObject* old = selected_.Get();
  if (old == object) return;
  // Navigate compares this with the current frame, so one Enter cannot both end an edit and start
  // it again.
  if (old) deselectedFrame_ = Time::frameCount();
  // Set before the handlers run, so OnDeselect already sees the new selection, and a nested call
  // for the same object returns at once.
  selected_ = object;
  Execute<IDeselectHandler>(old, [](IDeselectHandler& h) { h.OnDeselect(); });
  // OnDeselect may have selected something else; that nested call has sent its own OnSelect, so
  // this object must not get one.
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
  // Needs the previous pass's position, so it comes before the overwrite.
  data_.delta = pos - data_.position;
  data_.position = pos;
  data_.pointerEnter = over;
  UpdateHover(over);
  // Down and up are tested separately, so a tap that begins and ends within one frame still goes
  // through Press and Release in this pass.
  if (Input::GetMouseButtonDown(0)) Press(over);
  if (pressed_) Move();
  if (pressed_ && Input::GetMouseButtonUp(0)) Release(over);
  Navigate();
}

void EventSystem::RegisterSelectable(Component* selectable) {
  // Destroyed controls are dropped here. Disabled ones stay listed and are filtered out by
  // Reachable, and the loop below keeps one that is enabled again from being listed twice.
  std::erase_if(selectables_, [](const Handle<Component>& h) { return !h; });
  for (const auto& h : selectables_)
    if (h.Get() == selectable) return;
  selectables_.emplace_back(selectable);
}

namespace {

// The scroll view whose content holds `control`, if any.
ScrollRect* ScrollerOf(GameObject* control) {
  // Starts at the parent, so a scroll view is not treated as an item of itself.
  for (Transform* t = control->transform()->parent(); t; t = t->parent())
    if (auto* sr = t->gameObject()->GetComponent<ScrollRect>(); sr && sr->isActiveAndEnabled())
      return sr;
  return nullptr;
}

// Sibling indices from the root: the order the hierarchy lists objects in.
std::vector<int> HierarchyOrder(GameObject* go) {
  std::vector<int> order;
  for (Transform* t = go->transform(); t; t = t->parent()) order.push_back(t->GetSiblingIndex());
  // Root first, so that comparing two vectors follows the tree: {0,2} comes before its child
  // {0,2,1}, which comes before {0,3}.
  std::reverse(order.begin(), order.end());
  return order;
}

}  // namespace

// Relies on hit tests, so the layout must be current; Process and ReachableControls update it
// first.
bool EventSystem::Reachable(GameObject* control) {
  if (!control || !control->activeInHierarchy()) return false;
  auto* sel = control->GetComponent<Selectable>();
  if (!sel || !sel->isActiveAndEnabled() || !sel->IsInteractable()) return false;
  auto* rt = control->GetComponent<RectTransform>();
  auto* ui = UiSystem::Find();
  if (!rt || !ui) return false;
  // What a tap on its centre would reach: nothing drawn over it, not clipped away.
  auto hits = ui->Raycast(rt->ScreenCenter());
  // The top hit may be a label or icon inside the control, so the nearest Selectable above it is
  // what counts.
  if (!hits.empty() && FindHandler<Selectable>(hits.front().gameObject) == control) return true;
  // Scrolled out of its list's view: reachable when the list itself is, by scrolling.
  ScrollRect* scroller = ScrollerOf(control);
  RectTransform* view = scroller ? scroller->viewRect() : nullptr;
  // A centre inside the view that the hit test still missed is covered by something else, and
  // scrolling would not help.
  if (!view || view->ScreenRect().Contains(rt->ScreenCenter())) return false;
  auto viewHits = ui->Raycast(view->ScreenCenter());
  if (viewHits.empty()) return false;
  // The top hit at the view's centre must belong to the scroll view; a dialog drawn over the list
  // fails this.
  for (Transform* t = viewHits.front().gameObject->transform(); t; t = t->parent())
    if (t->gameObject() == scroller->gameObject()) return true;
  return false;
}

std::vector<GameObject*> EventSystem::ReachableControls() {
  if (auto* ui = UiSystem::Find()) ui->UpdateLayout();
  struct Entry {
    glm::vec2 at;  // its centre, or its list's for a control in a scroll view
    std::vector<int> order;
    GameObject* control;
  };
  std::vector<Entry> found;
  for (const auto& h : selectables_) {
    Component* c = h.Get();
    if (!c || !Reachable(c->gameObject())) continue;
    GameObject* g = c->gameObject();
    ScrollRect* scroller = ScrollerOf(g);
    RectTransform* view = scroller ? scroller->viewRect() : nullptr;
    // Items of one list share the view's centre, so their positions compare equal and their
    // hierarchy order decides.
    glm::vec2 at = view ? view->ScreenCenter() : g->GetComponent<RectTransform>()->ScreenCenter();
    found.push_back({at, HierarchyOrder(g), g});
  }
  // Rows from the top (screen y grows upward), left to right within a row; a list's
  // items together, in the list's own order.
  std::sort(found.begin(), found.end(), [](const Entry& a, const Entry& b) {
    if (a.at != b.at) {
      if (std::abs(a.at.y - b.at.y) > kRowPixels) return a.at.y > b.at.y;
      if (a.at.x != b.at.x) return a.at.x < b.at.x;
    }
    return a.order < b.order;
  });
  std::vector<GameObject*> out;
  for (auto& e : found) out.push_back(e.control);
  return out;
}

void EventSystem::SetKeyboardFocus(GameObject* control) {
  // Reachability is not checked here; the next Navigate drops a focus that cannot be reached.
  focus_ = control;
  if (!control) return;
  if (ScrollRect* scroller = ScrollerOf(control))
    scroller->ScrollToShow(control->GetComponent<RectTransform>());
}

void EventSystem::Navigate() {
  bool claimed = directionsClaimed_;
  // A claim lasts for one pass, so the game has to repeat it each frame before Process runs.
  directionsClaimed_ = false;
  if (Input::GetMouseButtonDown(0)) focus_ = nullptr;
  if (focus_ && !Reachable(focus_.Get())) focus_ = nullptr;
  // A field being typed into keeps its keys; Tab still leaves it.
  bool typing = selected_ && selected_->GetComponent<InputField>();
  bool tab = Input::GetKeyDown(KeyCode::Tab);
  glm::vec2 dir{0.0f};
  if (!claimed && !typing) {
    // Later checks overwrite earlier ones, so there are no diagonals: up and right in the same
    // frame move right.
    if (Input::GetKeyDown(KeyCode::UpArrow) || Input::GetKeyDown(KeyCode::PadUp)) dir = {0, 1};
    if (Input::GetKeyDown(KeyCode::DownArrow) || Input::GetKeyDown(KeyCode::PadDown)) dir = {0, -1};
    if (Input::GetKeyDown(KeyCode::LeftArrow) || Input::GetKeyDown(KeyCode::PadLeft)) dir = {-1, 0};
    if (Input::GetKeyDown(KeyCode::RightArrow) || Input::GetKeyDown(KeyCode::PadRight))
      dir = {1, 0};
  }
  if (tab || dir != glm::vec2(0.0f)) {
    std::vector<GameObject*> controls = ReachableControls();
    if (controls.empty()) return;
    if (typing && tab) SetSelectedGameObject(nullptr);
    GameObject* from = focus_.Get();
    auto at = std::find(controls.begin(), controls.end(), from);
    // With no usable focus, any of these keys, Shift+Tab included, starts at the first control.
    if (!from || at == controls.end()) {
      SetKeyboardFocus(controls.front());
    } else if (tab) {
      bool back = Input::GetKey(KeyCode::LeftShift) || Input::GetKey(KeyCode::RightShift);
      size_t i = size_t(at - controls.begin());
      size_t n = controls.size();
      // Adding n before subtracting keeps the unsigned index from wrapping below zero. With n = 3,
      // going back from 0 gives (0 + 3 - 1) % 3 = 2, and going on from 2 gives 0.
      SetKeyboardFocus(controls[back ? (i + n - 1) % n : (i + 1) % n]);
    } else {
      // The nearest control that way, straying sideways counting double.
      glm::vec2 p = from->GetComponent<RectTransform>()->ScreenCenter();
      GameObject* best = nullptr;
      float bestScore = 0;
      for (GameObject* g : controls) {
        if (g == from) continue;
        glm::vec2 d = g->GetComponent<RectTransform>()->ScreenCenter() - p;
        float along = glm::dot(d, dir);
        // Skips controls behind, level with, or no more than a pixel ahead of the focused one.
        if (along <= 1.0f) continue;
        // The cross product with the unit direction is the sideways distance. Going right, an
        // offset of (100, 30) scores 100 + 2 * 30 = 160 and beats (150, 10), which scores 150 + 2
        // * 10 = 170.
        float score = along + 2.0f * std::abs(d.x * dir.y - d.y * dir.x);
        if (!best || score < bestScore) best = g, bestScore = score;
      }
      if (best) SetKeyboardFocus(best);
    }
    return;
  }
  GameObject* focused = focus_.Get();
  if (!focused || typing) return;
  if (!Input::GetKeyDown(KeyCode::Return) && !Input::GetKeyDown(KeyCode::PadA)) return;
  // The Enter that just ended an edit does not open the field again.
  if (deselectedFrame_ == Time::frameCount()) return;
  if (focused->GetComponent<InputField>()) {
    // Selecting the field makes typing true on the next pass, so the arrows then stay with the
    // field.
    SetSelectedGameObject(focused);
    return;
  }
  // A copy, so that a key press does not replace the target of a pointer press still being
  // tracked.
  PointerEventData click = data_;
  click.pointerPress = focused;
  Execute<IPointerClickHandler>(focused, [&](IPointerClickHandler& h) { h.OnPointerClick(click); });
}

void EventSystem::UpdateHover(GameObject* over) {
  std::vector<Handle<GameObject>> chain;
  // Ancestors count as hovered too: moving from a button onto its own label sends the button
  // neither exit nor enter.
  for (GameObject* g = over; g;
       g = g->transform()->parent() ? g->transform()->parent()->gameObject() : nullptr)
    chain.emplace_back(g);
  auto contains = [](const std::vector<Handle<GameObject>>& v, const Handle<GameObject>& h) {
    return std::find(v.begin(), v.end(), h) != v.end();
  };
  auto old = std::move(hovered_);
  hovered_ = chain;
  // Exits go out before enters. With nothing under the pointer the new chain is empty, and the
  // whole old chain gets its exit.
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
  // Movement that led up to the press must not count as dragging.
  data_.delta = glm::vec2(0.0f);
  data_.eligibleForClick = true;
  data_.dragging = false;

  // Pressing anything but the selected control takes the selection away (Unity does the same).
  if (FindHandler<ISelectHandler>(over) != selected_.Get()) SetSelectedGameObject(nullptr);

  GameObject* pressed = FindHandler<IPointerDownHandler>(over);
  Execute<IPointerDownHandler>(pressed, [&](IPointerDownHandler& h) { h.OnPointerDown(data_); });
  // An object that only handles clicks still becomes the press target, without a down event.
  if (!pressed) pressed = FindHandler<IPointerClickHandler>(over);
  data_.pointerPress = pressed;
  data_.rawPointerPress = over;
  // Looked up separately from the press target, so a press on a button in a list can still turn
  // into a drag of the list.
  data_.pointerDrag = FindHandler<IDragHandler>(over);
  Execute<IInitializePotentialDragHandler>(
      data_.pointerDrag.Get(),
      [&](IInitializePotentialDragHandler& h) { h.OnInitializePotentialDrag(data_); });
  pressed_ = true;
}

void EventSystem::Move() {
  GameObject* drag = data_.pointerDrag.Get();
  if (!drag) return;
  // Measured from the press point, not per frame: with the default threshold of 10, going from
  // (100, 100) to (106, 108) is exactly 10 and starts the drag. From then on it stays a drag, even
  // if the pointer comes back.
  if (!data_.dragging && glm::length(data_.position - data_.pressPosition) >= pixelDragThreshold) {
    data_.dragging = true;
    Execute<IBeginDragHandler>(drag, [&](IBeginDragHandler& h) { h.OnBeginDrag(data_); });
  }
  if (!data_.dragging) return;
  // A drag that starts ends the press of a button under it: no click.
  if (GameObject* press = data_.pointerPress.Get(); press && press != drag) {
    // The pressed object gets its OnPointerUp now, while the button is still held. Clearing the
    // target afterwards keeps Release from sending a second one.
    Execute<IPointerUpHandler>(press, [&](IPointerUpHandler& h) { h.OnPointerUp(data_); });
    data_.eligibleForClick = false;
    data_.pointerPress = nullptr;
    data_.rawPointerPress = nullptr;
  }
  if (data_.delta != glm::vec2(0.0f))
    Execute<IDragHandler>(drag, [&](IDragHandler& h) { h.OnDrag(data_); });
}

void EventSystem::Release(GameObject* over) {
  GameObject* press = data_.pointerPress.Get();
  Execute<IPointerUpHandler>(press, [&](IPointerUpHandler& h) { h.OnPointerUp(data_); });
  // The click needs the press target to be the nearest click handler at the release point, so
  // letting go over a child label still counts.
  if (press && data_.eligibleForClick && FindHandler<IPointerClickHandler>(over) == press)
    Execute<IPointerClickHandler>(press, [&](IPointerClickHandler& h) { h.OnPointerClick(data_); });
  // Sent only when a drag really began, to pair with OnBeginDrag.
  if (GameObject* drag = data_.pointerDrag.Get(); drag && data_.dragging)
    Execute<IEndDragHandler>(drag, [&](IEndDragHandler& h) { h.OnEndDrag(data_); });
  // Cleared after the handlers above, which receive data_ and can still read the targets from it.
  data_.pointerPress = nullptr;
  data_.rawPointerPress = nullptr;
  data_.pointerDrag = nullptr;
  data_.dragging = false;
  data_.eligibleForClick = false;
  pressed_ = false;
}

}  // namespace qv::ui
