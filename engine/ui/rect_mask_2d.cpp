/*
 * Registers RectMask2D as a component; it reflects no fields here.
 */
#include "engine/ui/rect_mask_2d.h"

#include "engine/core/registry.h"

namespace qv::ui {

QV_REGISTER_COMPONENT(RectMask2D)

}  // namespace qv::ui
