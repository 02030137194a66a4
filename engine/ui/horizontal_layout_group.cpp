/*
 * Registers the row layout component, whose behaviour is inline in its header.
 */
#include "engine/ui/horizontal_layout_group.h"

#include "engine/core/registry.h"

namespace qv::ui {

QV_REGISTER_COMPONENT(HorizontalLayoutGroup)

}  // namespace qv::ui
