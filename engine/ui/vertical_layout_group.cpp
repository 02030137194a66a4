/*
 * Registers the component by type; its layout passes are inline overrides.
 */
#include "engine/ui/vertical_layout_group.h"

#include "engine/core/registry.h"

namespace qv::ui {

QV_REGISTER_COMPONENT(VerticalLayoutGroup)

}  // namespace qv::ui
