/*
 * Fits the view's width to whole items. Awake and each LateUpdate call Fit, which asks ItemsFor
 * for a count and resizes only when the parent's width differs from fittedFor_.
 */
#include "game/widgets/whole_items_view.h"

#include <algorithm>
#include <cmath>

#include "engine/core/game_object.h"
#include "engine/core/registry.h"
#include "engine/core/transform.h"
#include "engine/ui/rect_transform.h"

namespace qv::game {

QV_REGISTER_COMPONENT(WholeItemsView)

void WholeItemsView::Reflect(Reflector& r) {
  r.Field("step", step);
  r.Field("extra", extra);
  r.Field("margin", margin);
  r.Field("minItems", minItems);
  r.Field("maxItems", maxItems);
}

int WholeItemsView::ItemsFor(float parentWidth) const {
  if (step <= 0) return minItems;
  // With the defaults a width of 1920 gives 1800 / 566 = 3.18, so 3. The 1e-3 keeps an exact fit
  // from rounding down to one item less.
  const int n = int(std::floor((parentWidth - 2 * margin - extra) / step + 1e-3f));
  // std::clamp needs its upper bound at or above the lower.
  return std::clamp(n, minItems, std::max(minItems, maxItems));
}

void WholeItemsView::Awake() { Fit(); }

void WholeItemsView::LateUpdate() { Fit(); }

void WholeItemsView::Fit() {
  auto* rt = gameObject()->GetComponent<ui::RectTransform>();
  Transform* parent = transform()->parent();
  auto* parentRt = parent ? parent->gameObject()->GetComponent<ui::RectTransform>() : nullptr;
  if (!rt || !parentRt) return;
  const float width = parentRt->rect().width;
  if (width == fittedFor_) return;
  fittedFor_ = width;
  shown_ = ItemsFor(width);
  rt->SetSizeDelta({float(shown_) * step + extra, rt->sizeDelta().y});
}

}  // namespace qv::game
