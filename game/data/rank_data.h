/*
 * Plain value holders for ranking rows; SetValue overwrites every field in one call and moves the
 * strings in.
 */
#pragma once
// One row of each ranking the menu shows: endless scores and PVP duels.

#include <string>

namespace qv::game {

struct RankData {
  int userID = 0;
  int rank = 0;
  int score = 0;
  std::string nickname;

  void SetValue(int id, int newRank, int newScore, std::string name) {
    userID = id;
    rank = newRank;
    score = newScore;
    nickname = std::move(name);
  }
};

struct PVPRankData {
  int userPVPID = 0;
  int PVPrank = 0;
  int fightNum = 0;
  int victoryNum = 0;
  std::string winRate;
  std::string PVPnickname;

  // Four ints come first, so swapped arguments still compile: id, rank, fights, victories. The win
  // rate is stored as given, not computed from the counts.
  void SetValue(int userID, int rank, int fightnum, int victorynum, std::string winrate,
                std::string nickname) {
    userPVPID = userID;
    PVPrank = rank;
    fightNum = fightnum;
    victoryNum = victorynum;
    winRate = std::move(winrate);
    PVPnickname = std::move(nickname);
  }
};

}  // namespace qv::game
