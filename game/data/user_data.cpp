/*
 * Moves the player's profile between memory and the settings store. LoadData settles the user id
 * first, because UserKey builds the per-user keys from it, then reads the fields and the owned
 * items; SaveData writes them back under the same keys, so a key changed in one must change in the
 * other. Star records bypass the fields and go directly to the store. The two static text and
 * limit helpers depend only on their arguments and on the loaded tables.
 */
#include "game/data/user_data.h"

#include <algorithm>
#include <cstdio>

#include "engine/core/log.h"
#include "engine/core/prefs.h"
#include "engine/core/random.h"
#include "game/data/table_manager.h"
#include "game/net/login_data.h"

namespace qv::game {

UserData& UserData::Instance() {
  static UserData instance;
  return instance;
}

std::string UserData::UserKey(std::string_view name) {
  return std::to_string(LoginData::GetInstance().userID) + std::string(name);
}

int UserData::BestStars(int id) {
  // A level without a record reads as 0, and the clamp keeps a stored value outside 0 to 3 from
  // reaching callers.
  return std::clamp(Prefs::GetInt(UserKey("LevelStars" + std::to_string(id)), 0), 0, 3);
}

void UserData::RecordStars(int id, int stars) {
  stars = std::clamp(stars, 0, 3);
  // Only a better result is written, so replaying a three-star level with one star leaves 3 in
  // place.
  if (stars > BestStars(id)) Prefs::SetInt(UserKey("LevelStars" + std::to_string(id)), stars);
}

int UserData::MostItems() {
  TableManager& tables = TableManager::Instance();
  // A table still loading has no rows yet, and its count would cut the owned items short; the
  // fixed limit stands in until all tables are done.
  if (!tables.IsLoaded() || !tables.HeroTable() || !tables.ArrowTable()) return kMostStoredItems;
  return tables.HeroTable()->RowCount() + tables.ArrowTable()->RowCount();
}

void UserData::LoadData() {
  if (bLoaded) return;
  bLoaded = true;

  // The id has to be in place before the first UserKey call below, or the per-user values would be
  // read under another id.
  auto& login = LoginData::GetInstance();
  // Stored only by the next SaveData: until then every start is a new player.
  login.userID =
      Prefs::HasKey("userID") ? Prefs::GetInt("userID") : Random::RangeIntExclusive(100000, 999999);

  mode = BattleMode(Prefs::GetInt(UserKey("Mode"), 0));
  levelId = Prefs::GetInt(UserKey("LevelId"), 1);
  maxLevel = Prefs::GetInt(UserKey("MaxLevel"), 1);
  bestScore = Prefs::GetInt("BestScore", 0);
  pvpCount = Prefs::GetInt("PvpCount", 0);
  pvpVictory = Prefs::GetInt("PvpVictory", 0);
  pvpWin = Prefs::GetString("PvpWin", "0");
  coins = Prefs::GetInt("Coins", kStartCoins);
  heroId = Prefs::GetInt(UserKey("HeroId"), 1);
  arrowId = Prefs::GetInt(UserKey("ArrowId"), 1);

  items.clear();
  int count = Prefs::GetInt("itemsCount", 0);
  // A corrupt count used to be read as it stood: two billion lookups stall the start.
  if (const int most = MostItems(); count > most) {
    QV_LOG_WARN("profile: itemsCount " << count << " is more than heroes and arrows; " << most
                                       << " read");
    count = most;
  }
  for (int i = 0; i < count; ++i) {
    int item = Prefs::GetInt("items" + std::to_string(i), 0);
    // Duplicates are dropped while keeping first-seen order: stored 3, 3, 5 becomes 3, 5.
    if (std::find(items.begin(), items.end(), item) == items.end()) items.push_back(item);
  }

  adtf = Prefs::GetInt("Adtf", 0);
  nicknameChange = Prefs::GetInt("NicknameChangeOne", 0);
  oneBuyTF = Prefs::GetInt("OneBuyTF", 0);
}

void UserData::SaveData() {
  Prefs::SetInt("userID", LoginData::GetInstance().userID);
  Prefs::SetInt(UserKey("Mode"), int(mode));
  Prefs::SetInt(UserKey("LevelId"), levelId);
  Prefs::SetInt(UserKey("MaxLevel"), maxLevel);
  Prefs::SetInt("Coins", coins);
  Prefs::SetInt(UserKey("HeroId"), heroId);
  Prefs::SetInt("BestScore", bestScore);
  Prefs::SetInt("PvpCount", pvpCount);
  Prefs::SetInt("PvpVictory", pvpVictory);
  Prefs::SetString("PvpWin", pvpWin);
  Prefs::SetInt(UserKey("ArrowId"), arrowId);
  Prefs::SetInt("itemsCount", int(items.size()));
  // Entries left from a longer list stay in the store, but LoadData stops at itemsCount and does
  // not read them.
  for (size_t i = 0; i < items.size(); ++i) Prefs::SetInt("items" + std::to_string(i), items[i]);
  Prefs::SetInt("Adtf", adtf);
  Prefs::SetInt("NicknameChangeOne", nicknameChange);
  Prefs::SetInt("OneBuyTF", oneBuyTF);
  Prefs::Save();
}

void UserData::SaveRank() {
  std::string ids, ranks, scores;
  // The three texts run in parallel: position n in each belongs to the same row, so ids 7 and 9
  // are stored as "7,9,".
  for (const auto& r : rankList) {
    ids += std::to_string(r.userID) + ",";
    ranks += std::to_string(r.rank) + ",";
    scores += std::to_string(r.score) + ",";
  }
  Prefs::SetString("id", ids);
  Prefs::SetString("rank", ranks);
  Prefs::SetString("score", scores);
  Prefs::SetString("rankMark", "");
}

std::string UserData::WinRateText(int count, int victory) {
  // Without duels the division below would have a zero divisor.
  if (count == 0) return "0.00%";
  float rate = float(victory) * 100.0f / float(count);
  char digits[64];
  std::snprintf(digits, sizeof digits, "%.2f", double(rate));
  // Number format: thousands grouped with ",", "." before the decimals.
  std::string s = digits;
  size_t sign = s[0] == '-' ? 1 : 0;
  size_t point = s.find('.');
  // Commas go in from the decimal point leftwards, so earlier positions stay valid. "1250.00" has
  // its point at 4 and gets one at 1, giving "1,250.00"; sign keeps a comma from directly
  // following a minus.
  for (size_t i = point; i > sign + 3; i -= 3) s.insert(i - 3, ",");
  return s + "%";
}

}  // namespace qv::game
