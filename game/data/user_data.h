#pragma once
// UserData: the player's profile — coins, progress, chosen hero and arrow, owned
// items, PVP statistics, purchase flags and the rankings the menu shows. Filled once
// from the settings store at start; written back by SaveData() at each change that
// must survive.
//
// Keys prefixed by the user id ("123456Mode") belong to that id: a new id (a fresh
// install, or a restart before anything was saved) starts its campaign afresh.

#include <string>
#include <string_view>
#include <vector>

#include "game/data/battle_mode.h"
#include "game/data/rank_data.h"

namespace qv::game {

class UserData {
 public:
  static UserData& Instance();

  /// Starting balance of a new profile.
  static constexpr int kStartCoins = 60;
  /// Most owned items read from a stored profile while the tables are not loaded yet
  /// (the profile loads first at start-up); with them, the hero and arrow rows' count.
  static constexpr int kMostStoredItems = 256;
  /// How many owned items a stored profile may list: heroes and arrows share the list.
  static int MostItems();

  BattleMode mode = BattleMode::LEVEL;
  int levelId = 0;
  int maxLevel = 0;
  int bestScore = 0;
  int bestApple = 0;  ///< this run only, never stored
  int coins = 0;
  int adtf = 0;  ///< 1 once advertisements are removed
  int nicknameChange = 0;
  int oneBuyTF = 0;  ///< 1 once the one-time offer was bought
  bool isOpenReliveBtn = false;
  int pvpCount = 0;
  int pvpVictory = 0;
  std::string pvpWin;
  int heroId = 0;   ///< -1: no hero chosen yet
  int arrowId = 0;  ///< -1: no arrow chosen yet
  /// Owned ids, heroes and arrows in one list, without duplicates.
  std::vector<int> items;
  std::vector<RankData> rankList;
  std::vector<RankData> myRankList;
  std::vector<PVPRankData> PVPrankList;
  std::vector<PVPRankData> myPVPRankList;
  bool bLoaded = false;

  /// Fills the profile from the store, once per process (later calls do nothing).
  /// Without a stored "userID" a random one (100000..999998) is drawn for this run.
  void LoadData();
  /// Writes every stored field and commits the store.
  void SaveData();
  /// Writes rankList as the comma-terminated texts "id", "rank" and "score".
  void SaveRank();

  /// The settings key of a per-user value: the decimal user id, then the name.
  static std::string UserKey(std::string_view name);
  /// The most stars (0 to 3; 0 = never cleared) the player has won on level `id`.
  static int BestStars(int id);
  /// Keeps `stars` for level `id` when they beat the best; SaveData commits them.
  static void RecordStars(int id, int stars);
  /// The duel win rate as shown and stored: victories × 100 / duels with two
  /// decimals, thousands grouped with ",", then "%" ("66.67%"); "0.00%" without duels.
  static std::string WinRateText(int count, int victory);

  /// Back to the state before LoadData (tests).
  void Reset() { *this = UserData(); }
};

}  // namespace qv::game
