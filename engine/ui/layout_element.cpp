/*
 * Registers LayoutElement as a component and reflects its settings by name; a size left at -1 is
 * skipped when sizes are resolved.
 */
#include "engine/ui/layout_element.h"

#include "engine/core/registry.h"

namespace qv::ui {

QV_REGISTER_COMPONENT(LayoutElement)

void LayoutElement::Reflect(Reflector& r) {
  r.Field("ignoreLayout", ignoreLayout);
  r.Field("minWidth", minWidthValue);
  r.Field("minHeight", minHeightValue);
  r.Field("preferredWidth", preferredWidthValue);
  r.Field("preferredHeight", preferredHeightValue);
  r.Field("flexibleWidth", flexibleWidthValue);
  r.Field("flexibleHeight", flexibleHeightValue);
}

}  // namespace qv::ui
