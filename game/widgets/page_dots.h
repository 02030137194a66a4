#pragma once
// PageDots: the dots under a paged list, one a page (a page is one snap stride of the
// list's ScrollRect, one active child of its content), the page shown lit. Tapping a
// dot turns to its page. The dots follow the number of pages as the list fills.

#include <vector>

#include "engine/core/component.h"
#include "engine/core/handle.h"
#include "engine/ui/scroll_rect.h"

namespace qv::game {

class PageDots : public Component {
  QV_COMPONENT(PageDots)

 public:
  Handle<ui::ScrollRect> scroll;
  /// The hidden template every dot is a copy of.
  Handle<GameObject> dot;

  /// Pages of the list, and the one it rests nearest to (0 first).
  int Pages() const;
  int Shown() const;
  /// Moves the list to page `i` at once.
  void TurnTo(int i);

  void Reflect(Reflector& r) override;
  void LateUpdate() override;

 private:
  std::vector<Handle<GameObject>> dots_;
  int lit_ = -1;
};

}  // namespace qv::game
