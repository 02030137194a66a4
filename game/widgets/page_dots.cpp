/*
 * Builds a row of tappable dots from a template and colours the one for the page in view.
 * LateUpdate polls the list: it rebuilds the row when the page count changes and recolours it when
 * the page in view does. A tap calls TurnTo, which only moves the list; the colours follow in
 * LateUpdate through Shown. Pages and TurnTo both count only active children, so dot i and page i
 * stay matched.
 */
#include "game/widgets/page_dots.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/core/game_object.h"
#include "engine/core/instantiate.h"
#include "engine/core/registry.h"
#include "engine/core/transform.h"
#include "engine/ui/button.h"
#include "engine/ui/image.h"
#include "engine/ui/rect_transform.h"

namespace qv::game {

QV_REGISTER_COMPONENT(PageDots)

namespace {

constexpr Color kLit = Color::FromBytes(0xFF, 0xD5, 0x4A);
constexpr Color kDim = Color::FromBytes(0xFF, 0xFF, 0xFF, 0x80);

}  // namespace

void PageDots::Reflect(Reflector& r) {
  r.Field("scroll", scroll);
  r.Field("dot", dot);
}

int PageDots::Pages() const {
  ui::ScrollRect* s = scroll.Get();
  ui::RectTransform* content = s ? s->content.Get() : nullptr;
  if (!content) return 0;
  int n = 0;
  for (Transform* child : content->transform()->children())
    if (child->gameObject()->activeSelf()) ++n;
  return n;
}

// With a stride of 400, x = -900 gives 2.25 and so page 2; a list dragged past its start to x =
// 300 gives -1, which the clamp turns into 0.
int PageDots::Shown() const {
  ui::ScrollRect* s = scroll.Get();
  ui::RectTransform* content = s ? s->content.Get() : nullptr;
  const int pages = Pages();
  // Also keeps a zero stride out of the division below.
  if (!content || pages == 0 || s->snapInterval.x <= 0) return 0;
  // The content starts at the view's left edge and moves left as the list scrolls on.
  const int page = int(std::lround(-content->anchoredPosition().x / s->snapInterval.x));
  return std::clamp(page, 0, pages - 1);
}

void PageDots::TurnTo(int i) {
  ui::ScrollRect* s = scroll.Get();
  ui::RectTransform* content = s ? s->content.Get() : nullptr;
  if (!content) return;
  int k = 0;
  for (Transform* child : content->transform()->children()) {
    if (!child->gameObject()->activeSelf()) continue;
    // An index past the last page falls out of the loop and leaves the list where it is.
    if (k++ != i) continue;
    // Back to the first page, then on to the page: ScrollToShow moves only as far as
    // it must, in whole strides.
    s->StopMovement();
    content->SetAnchoredPosition({0.0f, content->anchoredPosition().y});
    if (auto* rt = child->gameObject()->GetComponent<ui::RectTransform>()) s->ScrollToShow(rt);
    return;
  }
}

void PageDots::LateUpdate() {
  GameObject* templ = dot.Get();
  if (!templ) return;
  const int pages = Pages();
  // Dots destroyed elsewhere drop out here, so the count no longer matches and the row is rebuilt.
  std::erase_if(dots_, [](const Handle<GameObject>& h) { return !h; });
  if (int(dots_.size()) != pages) {
    for (const Handle<GameObject>& d : dots_) Destroy(d.Get());
    dots_.clear();
    // One page needs no dots.
    for (int i = 0; pages > 1 && i < pages; ++i) {
      GameObject* copy = Instantiate(templ, transform());
      copy->name = "Dot" + std::to_string(i + 1);
      copy->SetActive(true);
      // The listener holds a handle, not a raw pointer, so a tap after this component is gone does
      // nothing.
      if (auto* b = copy->GetComponent<ui::Button>())
        b->onClick.AddListener([self = Handle<PageDots>(this), i] {
          if (self) self->TurnTo(i);
        });
      dots_.emplace_back(copy);
    }
    // Shown() is never negative, so -1 forces the new dots to be coloured below.
    lit_ = -1;
  }
  const int shown = Shown();
  if (shown == lit_) return;
  lit_ = shown;
  for (int i = 0; i < int(dots_.size()); ++i)
    if (auto* img = dots_[size_t(i)]->GetComponent<ui::Image>())
      img->color = i == shown ? kLit : kDim;
}

}  // namespace qv::game
