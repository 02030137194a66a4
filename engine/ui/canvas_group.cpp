/*
 * Hands the group's values to the Reflector under their field names; nothing here applies them to
 * the subtree.
 */
#include "engine/ui/canvas_group.h"

#include "engine/core/registry.h"

namespace qv::ui {

QV_REGISTER_COMPONENT(CanvasGroup)

void CanvasGroup::Reflect(Reflector& r) {
  r.Field("alpha", alpha);
  r.Field("interactable", interactable);
  r.Field("blocksRaycasts", blocksRaycasts);
  r.Field("ignoreParentGroups", ignoreParentGroups);
}

}  // namespace qv::ui
