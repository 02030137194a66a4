#pragma once
// The battle mode the next battle runs; stored as an int in the profile's "Mode" key.

namespace qv::game {

enum class BattleMode {
  LEVEL = 0,
  ENDLESS = 1,
  PVP = 2,
  HUNTER = 3,
  APPLE = 4,
};

}  // namespace qv::game
