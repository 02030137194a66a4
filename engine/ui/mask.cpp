/*
 * Registers Mask as a component and reflects its showMaskGraphic setting.
 */
#include "engine/ui/mask.h"

#include "engine/core/registry.h"

namespace qv::ui {

QV_REGISTER_COMPONENT(Mask)

void Mask::Reflect(Reflector& r) { r.Field("showMaskGraphic", showMaskGraphic); }

}  // namespace qv::ui
