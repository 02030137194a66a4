/*
 * Collects the coin row's images from the child objects on demand and keeps them as handles for
 * later calls.
 */
#include "game/combat/coins_container.h"

#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/core/registry.h"
#include "engine/ui/image.h"

namespace qv::game {

QV_REGISTER_COMPONENT(CoinsContainer)

void CoinsContainer::Reflect(Reflector& r) { r.Field("coinLength", coinLength); }

const std::vector<Handle<ui::Image>>& CoinsContainer::golds() {
  // Only a non-empty result counts as built: a call that found no image searches, and logs, again
  // next time.
  if (!golds_.empty()) return golds_;
  Transform* t = transform();
  if (t->childCount() < coinLength)
    QV_LOG_ERROR(name() << ": CoinsContainer needs " << coinLength << " children, has "
                        << t->childCount());
  for (int i = 0; i < coinLength && i < t->childCount(); ++i) {
    auto* image = t->GetChild(i)->GetComponent<ui::Image>();
    if (!image) {
      QV_LOG_ERROR(name() << ": child " << i << " of the coin row has no Image");
      // Later images move up: without an image on child 1, child 2's lands at index 1.
      continue;
    }
    golds_.push_back(image);
  }
  return golds_;
}

}  // namespace qv::game
