#pragma once
// EndlessBattle: the endless mode. One enemy at a time comes against a hero with
// unlimited arrows; each kill adds the enemy's score and coins (the coins saved
// at once), and the next enemy, 2 s later, is drawn from the endless row that
// matches the score, so the opposition hardens as the score grows. When the hero
// dies, the best score goes to the game server over the battle's own message
// channel and the endless result screen opens 2 s later; a revive keeps the
// score, the coins and the enemy on the field.
//
// The channel logs in with the common exchange (an id is asked for first when
// none is stored) and is closed once the server has acknowledged the score. No
// connection: the battle plays the same, and nothing is reported.

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "game/battle/battle.h"
#include "game/net/channel_owner.h"
#include "game/net/tcp_socket.h"

namespace qv::game {

class EndlessRow;

class EndlessBattle : public Battle {
  QV_COMPONENT(EndlessBattle)

 public:
  /// Shown as "∞".
  static constexpr int kArrows = 2147483647;
  /// From the start, or a kill, to the next enemy; from a death to the result screen.
  static constexpr float kNextEnemyDelay = 2.0f;
  static constexpr float kResultDelay = 2.0f;
  static constexpr float kCorpseRemoveDelay = 2.2f;
  static constexpr int kHandlerSlots = 10;
  static constexpr const char* kLossMessage = "Client -> socket disconnect!!!";

  std::string UIDLogin;
  std::string nickname;
  std::string hostLogin;
  int portLogin = 23839;
  std::unique_ptr<Net::TCPSocket> EndlessSocket;
  std::vector<Net::MessageHandler> handlers;
  /// Set by the connect completion on the network thread, read by the poll.
  std::atomic<bool> IsConnected{false};
  /// The best score sent to the server.
  int maxScore = 0;
  /// This run raised the stored best score.
  bool newRecord = false;

  /// Closes the channel before the fields its completions use go.
  ~EndlessBattle() override;

  void Init() override;
  void NextHero(bool bRelive) override;
  void NextEnemy() override;
  void OnHeroDie() override;
  void OnEnemyDie(EnemyRagdoll* enemy) override;

  void Connect();
  void DOCloseSocket();
  void DORequestID();
  void DOLogin();
  void DOPostBestScore();
  void OnRecv(const std::string& s);
  void OnRequestID(const nlohmann::json& jd);
  void OnLogin(const nlohmann::json& jd);
  void OnPostRank(const nlohmann::json& jd);

  /// The endless row for a score: Id score + 1 while that is below the row count,
  /// else the last row; null without a table.
  static const EndlessRow* RowForScore(int score);

  /// The channel's pump.
  void FixedUpdate() override;
  /// The channel goes with the battle.
  void OnDestroy() override;

 private:
  bool lossLogged_ = false;
};

}  // namespace qv::game
