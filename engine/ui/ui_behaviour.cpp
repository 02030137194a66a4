/*
 * Looks up the owning object's RectTransform on each call, giving null without an object, and adds
 * a missing one on Awake.
 */
#include "engine/ui/ui_behaviour.h"

#include "engine/core/game_object.h"
#include "engine/ui/rect_transform.h"

namespace qv::ui {

RectTransform* UiBehaviour::rectTransform() const {
  return gameObject() ? gameObject()->GetComponent<RectTransform>() : nullptr;
}

void UiBehaviour::Awake() {
  if (!rectTransform()) gameObject()->AddComponent<RectTransform>();
}

}  // namespace qv::ui
