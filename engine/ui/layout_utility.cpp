/*
 * Resolves one size of an element by asking the active ILayoutElements on its object and letting
 * priority decide. Property holds that rule, and the public methods hand it a getter for the
 * wanted size and axis. Reading a size also runs the elements' layout input calculation for that
 * axis, so a query is not a plain lookup.
 */
#include "engine/ui/layout_utility.h"

#include <algorithm>

#include "engine/core/game_object.h"
#include "engine/ui/layout_element_interface.h"

namespace qv::ui {
namespace {

template <class Get>
float Property(RectTransform* rect, int axis, float fallback, Get get) {
  if (!rect) return fallback;
  float value = fallback;
  int priority = -1;
  for (const auto& c : rect->gameObject()->components()) {
    auto* e = dynamic_cast<ILayoutElement*>(c.get());
    if (!e || !c->isActiveAndEnabled()) continue;
    if (axis == 0)
      e->CalculateLayoutInputHorizontal();
    else
      e->CalculateLayoutInputVertical();
    float v = get(*e);
    if (v < 0) continue;
    // Priority starts at -1, so an opinion of priority 0 replaces the fallback. Sizes 80 and 120
    // at priority 0 give 120; a further 50 at priority 1 then wins, although it is smaller.
    if (e->layoutPriority() > priority)
      value = v, priority = e->layoutPriority();
    else if (e->layoutPriority() == priority)
      value = std::max(value, v);
  }
  return value;
}

}  // namespace

float LayoutUtility::GetMinSize(RectTransform* rect, int axis) {
  return Property(rect, axis, 0.0f,
                  [axis](ILayoutElement& e) { return axis == 0 ? e.minWidth() : e.minHeight(); });
}

float LayoutUtility::GetPreferredSize(RectTransform* rect, int axis) {
  float pref = Property(rect, axis, 0.0f, [axis](ILayoutElement& e) {
    return axis == 0 ? e.preferredWidth() : e.preferredHeight();
  });
  return std::max(GetMinSize(rect, axis), pref);
}

float LayoutUtility::GetFlexibleSize(RectTransform* rect, int axis) {
  return Property(rect, axis, 0.0f, [axis](ILayoutElement& e) {
    return axis == 0 ? e.flexibleWidth() : e.flexibleHeight();
  });
}

}  // namespace qv::ui
