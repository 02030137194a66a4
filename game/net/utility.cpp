#include "game/net/utility.h"

#include "engine/core/config.h"
#include "engine/core/prefs.h"
#include "game/data/user_data.h"
#include "game/net/login_data.h"
#include "game/data/scene_loader.h"

namespace qv::game {

std::string Utility::postURL;

void Utility::LoadSettings() { postURL = Config::GetString("net.shareServiceBase", ""); }

Routine Utility::PostLoginService() {
  co_await Seconds(1.0f);
  auto& login = LoginData::GetInstance();
  login.timeStampGeted.clear();
  login.token.clear();

  auto& user = UserData::Instance();
  if (Prefs::GetInt("userid", -1) == login.userID) {
    user.heroId = Prefs::GetInt(UserData::UserKey("HeroId"), -1);
    user.arrowId = Prefs::GetInt(UserData::UserKey("ArrowId"), -1);
  } else {
    // Another player (or a new install): nothing is chosen for this id yet.
    user.heroId = -1;
    user.arrowId = -1;
  }
  OpenScene("Start");
  // Committed with the next SaveData, as the rest of the profile.
  Prefs::SetInt("userid", login.userID);
}

}  // namespace qv::game
