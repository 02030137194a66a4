/*
 * Removes the lock graphics from the game modes the player's highest level has opened, once when
 * the menu starts. It only hides objects, so a locked mode keeps its laid-out look.
 */
#include "game/widgets/lock.h"

#include <string>

#include "engine/core/game_object.h"
#include "engine/core/registry.h"
#include "engine/core/transform.h"
#include "game/data/user_data.h"
#include "game/menu/ui_start.h"

namespace qv::game {

QV_REGISTER_COMPONENT(Lock)

void Lock::Start() {
  UIStart* menu = UIStart::Instance();
  if (!menu) return;
  const struct {
    const char* mode;
    int limit;
  } modes[] = {{"Endless", menu->endlessLimit},
               {"Hunter", menu->hunterLimit},
               {"PVP", menu->pvpLimit},
               {"Apple", menu->appleLimit}};
  const int maxLevel = UserData::Instance().maxLevel;
  for (const auto& m : modes) {
    // The limit itself is still locked: with a limit of 5, level 5 keeps the lock and level 6
    // removes it.
    if (maxLevel <= m.limit) continue;
    for (const char* child : {"lock", "Image"}) {
      std::string path = std::string("SelectMode/") + m.mode + "/" + child;
      if (Transform* t = transform()->Find(path)) t->gameObject()->SetActive(false);
    }
  }
}

}  // namespace qv::game
