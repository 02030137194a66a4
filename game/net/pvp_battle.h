#pragma once
// PVPBattle: the online duel. It logs in over its own message channel, asks the
// game server for an opponent, places the player's fighter and the opponent's
// (NetPlayer) where the server says, and takes turns as the server's round
// messages direct: the player's aim and shot go out, the opponent's are replayed.
// A death reports the result; the statistics change only once the server has
// acknowledged it.
//
// Without a server — no connection within a deadline, no match reply, a refused
// match, the server ending the duel before it was ready — the duel is played
// offline against a simulated opponent (auto play) on local 15 s rounds, the
// player first. A connection lost mid-duel is mended first: while the server
// holds the duel ("net.rejoinSeconds") the game reconnects with back-off, logs in
// and rejoins, and what it missed comes through the normal handlers. Only when
// that fails, or the server ends the duel with both fighters alive, does the rest
// of the duel turn into auto play without losing the turn order; a finished
// offline duel is reported over a fresh connection.

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/handle.h"
#include "engine/core/tween.h"
#include "game/battle/battle.h"
#include "game/net/channel_owner.h"
#include "game/net/tcp_socket.h"
#include "protocol/messages.h"

namespace qv::game {

class NetPlayer;
class HeroRow;

class PVPBattle : public Battle {
  QV_COMPONENT(PVPBattle)

 public:
  static constexpr int kHealth = 5;
  static constexpr int kArrows = 2147483647;
  static constexpr int kWinCoins = 25;
  static constexpr float kReadyDelay = 2.0f;
  static constexpr float kAfterShotDelay = 2.0f;
  static constexpr int kOfflineRound = 15;
  static constexpr float kThinkMin = 3.0f, kThinkMax = 8.0f;
  static constexpr float kResultDelay = 0.5f;
  static constexpr int kHandlerSlots = 15;
  static constexpr const char* kLossMessage = "Client -> socket disconnect!!!";
  /// Said on screen when the duel goes on against the simulated opponent.
  static constexpr const char* kOpponentLeft = "对手已离开，接下来与电脑对战！";
  static constexpr const char* kConnectionLost = "网络已断开，接下来与电脑对战！";
  /// Seconds the notice stands before the simulated opponent's first move.
  static constexpr float kNoticeSeconds = 2.5f;

  std::string host;
  int port = protocol::kDefaultPort;
  std::string UID;
  std::string OtherUID;
  std::string OtherNickname;
  bool autoPlay = false;
  int battleId = 0;
  Handle<game::NetPlayer> NetPlayer;
  std::unique_ptr<Net::TCPSocket> socket;
  std::vector<Net::MessageHandler> handlers;
  /// 1: the player won; 2: lost.
  int IsPk = 1;
  /// A result waits to be reported over the next connection.
  bool IsPkOver = false;
  /// Set by the connect completion on the network thread, read by the poll.
  std::atomic<bool> IsConnected{false};
  TweenHandle roundTween;
  /// The last round timer the server sent.
  int timer = 0;

  /// Seconds without a login (no connection, or no reply on it), and without a reply
  /// to the duel request ("net.matchReplySeconds"; longer than the server's own wait for
  /// an opponent), before the duel goes offline (a server that is down or silent must
  /// not strand the player on the match screen).
  float connectDeadline = 6.0f;
  float matchReplyDeadline = 12.0f;
  /// Seconds the server may stay silent, once connected, before the duel takes the
  /// connection as lost: while it waits for the ready reply (longer than the server's
  /// own wait for a slow opponent), and in a running duel, where the server sends
  /// the round timer every second ("net.readyReplySeconds", "net.duelSilenceSeconds").
  float readyReplyDeadline = 12.0f;
  float silenceDeadline = 6.0f;
  /// Seconds a dropped duel is mended for: the server's hold ("net.rejoinSeconds");
  /// 0 goes offline at once. Each attempt gets `rejoinAttemptSeconds` to be back in,
  /// and the waits between attempts double from `rejoinFirstBackoff` up to `rejoinMaxBackoff`.
  float rejoinSeconds = 20.0f;
  float rejoinAttemptSeconds = 3.0f;
  float rejoinFirstBackoff = 0.25f;
  float rejoinMaxBackoff = 2.0f;

  void Init() override;
  void OnHeroDie() override;
  void OnNetPlayerDie() override;

  void DOAiming(float aimingRate, float aimingAngle);
  void DOShot(float aimingRate, float aimingAngle);

  /// Ten characters of [0-9a-z].
  static std::string RandomUID();

  /// The player's fighter stands on the right.
  bool PlayerOnRight() const;

  void FixedUpdate() override;
  void OnDisable() override;
  void OnDestroy() override;

 private:
  enum class Phase { Connecting, Matching, Matched, WaitingReady, Dueling, Rejoining, Ended };

  void Connect();
  void CloseChannel();
  void Send(const std::string& text);
  void SendLogin();
  void OnRecv(const std::string& line);
  void OnRequestID(const nlohmann::json& jd);
  void OnLogin(const nlohmann::json& jd);
  void OnRequestBattle(const nlohmann::json& jd);
  void OnBattleReady(const nlohmann::json& jd);
  void OnRoundStart(const nlohmann::json& jd);
  void OnNetAiming(const nlohmann::json& jd);
  void OnNetShot(const nlohmann::json& jd);
  void OnBattleEnd(const nlohmann::json& jd);
  void OnRoundTimer(const nlohmann::json& jd);
  void OnPVPEnd(const nlohmann::json& jd);
  void OnRejoin(const nlohmann::json& jd);
  void OnOpponentAway(const nlohmann::json& jd);
  void OnOpponentBack(const nlohmann::json& jd);

  /// The duel's connection dropped: try to get back into it while the server holds it.
  void StartRejoin();
  /// One step of mending the connection.
  void RejoinStep();
  /// Back in, or not: the duel goes on online, or offline.
  void EndRejoin(bool back);

  void Matched(const std::vector<protocol::FighterEntry>& heros);
  /// The match is played offline: refused, unanswered, or ended before it began.
  void OfflineMatch();
  void BattleReady();
  void StartRound(bool mine);
  /// The rest of an open duel is played offline; `notice` says why on screen.
  void GoOffline(const char* notice);
  /// True once the server has said nothing for longer than the phase allows.
  bool TooLongSilent();
  /// The connection is gone (or taken as gone): the duel goes on offline.
  void ConnectionLost();
  void ReportPk();
  void Finish(bool won);
  template <class Fighter>
  void PlaceFighter(const protocol::FighterEntry& entry, std::string HeroRow::*prefabOf,
                    std::function<void(PVPBattle&, GameObject*, Fighter*)> ready);
  void CreatePlayer(const protocol::FighterEntry& entry);
  void CreateOpponent(const protocol::FighterEntry& entry);
  void RemoveFighters();
  bool EitherDead() const;
  /// A one-shot delayed call on this battle, in real time.
  TweenHandle After(float seconds, std::function<void(PVPBattle&)> action);

  Phase phase_ = Phase::Connecting;
  bool lossLogged_ = false;
  // The channel's byte count when it was last seen to move, and the game seconds since.
  std::uint64_t heardBytes_ = 0;
  // Lines of this duel received since its match reply: a rejoin names them, so the
  // server replays what a dead link swallowed.
  std::int64_t linesSeen_ = 0;
  float silentFor_ = 0;
  // This duel's result was sent (11) and the server's acknowledgement not yet counted.
  bool awaitingPkReply_ = false;
  // Mending a dropped duel: game seconds left of the hold, of this attempt, and to the next.
  float rejoinLeft_ = 0;
  float attemptLeft_ = 0;
  float retryIn_ = 0;
  float backoff_ = 0;
  bool attempting_ = false;  // a connection is being made or is logging in
  bool heldMyRound_ = false;  // the player's turn, kept while the duel is away
  bool opponentAway_ = false;
  // Bumped whenever the fighters are replaced, so a load still on its way from an
  // earlier match places nothing.
  int fighters_ = 0;
};

}  // namespace qv::game
