#pragma once
// LoginData: who the player is for this run. The user id comes from the profile
// (drawn at random on a first start); token and time stamp are sent with the menu's
// HTTP requests and stay empty, as nothing hands out real ones.

#include <string>

namespace qv::game {

class LoginData {
 public:
  static LoginData& GetInstance();

  /// The six-digit user id; the prefix of the per-user profile keys.
  int userID = 0;
  std::string token;
  std::string timeStampGeted;

  /// Back to a fresh record (tests).
  void Reset() { *this = LoginData(); }
};

}  // namespace qv::game
