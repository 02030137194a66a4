/*
 * Copies the coin balance from the user data into the text each frame, so no change notice is
 * needed.
 */
#include "game/combat/coins.h"

#include <string>

#include "engine/core/registry.h"
#include "engine/ui/text.h"
#include "game/data/user_data.h"

namespace qv::game {

QV_REGISTER_COMPONENT(Coins)

void Coins::Reflect(Reflector& r) { r.Field("coinsText", coinsText); }

void Coins::Update() {
  if (ui::Text* t = coinsText.Get()) t->text = std::to_string(UserData::Instance().coins);
}

}  // namespace qv::game
