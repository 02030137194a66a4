/*
 * Creates the shared record on first use and keeps returning it.
 */
#include "game/net/login_data.h"

namespace qv::game {

LoginData& LoginData::GetInstance() {
  static LoginData instance;
  return instance;
}

}  // namespace qv::game
