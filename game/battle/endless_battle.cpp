/*
 * Runs an endless fight as a chain of delayed calls: Init places the hero and schedules the first
 * NextEnemy, and each kill in OnEnemyDie schedules another. Beside the fight runs a message
 * channel: Connect fills the handler table and sends the opening message, FixedUpdate polls, and
 * OnRecv passes each text to a handler. OnHeroDie joins the two, setting gameOver, posting the
 * best score and opening the result screen after a delay. Delayed calls reach the battle through a
 * Handle, since it may be gone when they fire.
 */
#include "game/battle/endless_battle.h"

#include <algorithm>

#include "engine/core/config.h"
#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/core/prefs.h"
#include "engine/core/random.h"
#include "engine/core/registry.h"
#include "engine/core/transform.h"
#include "engine/core/tween.h"
#include "game/battle/game_panel.h"
#include "game/combat/enemy_ragdoll.h"
#include "game/data/endless_row.h"
#include "game/data/table_manager.h"
#include "game/data/user_data.h"
#include "game/screens/endless_end_panel.h"
#include "game/screens/ui_battle.h"

namespace qv::game {

// BattleManager finds the mode's controller by this registered name, so the class name and the
// manager's string must stay the same.
QV_REGISTER_COMPONENT(EndlessBattle)

namespace {

GamePanel* Hud() {
  UIBattle* battleUi = UIBattle::Instance();
  return battleUi ? battleUi->gamePanel.Get() : nullptr;
}

EndlessEndPanel* ResultScreen() {
  UIBattle* battleUi = UIBattle::Instance();
  GameObject* panel = battleUi ? battleUi->endlessEndPanel.Get() : nullptr;
  return panel ? panel->GetComponent<EndlessEndPanel>() : nullptr;
}

}  // namespace

// Members are destroyed in reverse order of declaration, so IsConnected and handlers would go
// before the socket whose completion and callback use them. Resetting here reverses that; after
// OnDestroy the pointer is already empty and this does nothing.
EndlessBattle::~EndlessBattle() { EndlessSocket.reset(); }

// UIDLogin must be read before Connect, which chooses its first message by whether it is empty.
void EndlessBattle::Init() {
  UIDLogin = Prefs::GetString("UID");
  nickname = Prefs::GetString("NICKNAME");
  hostLogin = Config::GetString("net.gameServerHost", "127.0.0.1");
  portLogin = Config::GetInt("net.gameServerPort", 23839);
  Connect();
  NextHero(false);
  if (Transform* block = BlockTFM.Get()) block->SetPosition({0, -100, 0});
  Handle<EndlessBattle> me = this;
  Tween::DelayedCall(kNextEnemyDelay,
                     [me] {
                       if (EndlessBattle* battle = me.Get()) battle->NextEnemy();
                     })
      .IgnoreTimeScale()
      .SetTarget(this);
}

void EndlessBattle::Connect() {
  handlers.assign(kHandlerSlots, nullptr);
  handlers[1] = [this](const nlohmann::json& jd) { OnRequestID(jd); };
  handlers[2] = [this](const nlohmann::json& jd) { OnLogin(jd); };
  handlers[9] = [this](const nlohmann::json& jd) { OnPostRank(jd); };
  if (EndlessSocket) EndlessSocket->Close();
  EndlessSocket = std::make_unique<Net::TCPSocket>();
  // Set before connecting, so that no message can arrive without a receiver.
  EndlessSocket->onRecv = [this](const std::string& s) { OnRecv(s); };
  lossLogged_ = false;
  // The completion runs on the network thread: it touches only the channel and
  // the flag, and what it sends is decided here, on the main thread.
  Net::TCPSocket* channel = EndlessSocket.get();
  std::atomic<bool>* connected = &IsConnected;
  // With no stored id the exchange takes one step more: the reply to the request reaches
  // OnRequestID, which then logs in with the id it was given.
  bool requestId = UIDLogin.empty();
  std::string first = requestId ? Net::RequestIdMessage() : Net::LoginMessage(UIDLogin);
  EndlessSocket->Connect(hostLogin, portLogin, [channel, connected, requestId, first] {
    *connected = true;
    channel->Send(first);
    if (!requestId) QV_LOG_INFO("[SEND]EndlessLogin " << Net::ForLog(first));
  });
}

void EndlessBattle::DOCloseSocket() {
  if (EndlessSocket) EndlessSocket->Close();
  IsConnected = false;
}

void EndlessBattle::DORequestID() {
  if (EndlessSocket) EndlessSocket->Send(Net::RequestIdMessage());
}

void EndlessBattle::DOLogin() {
  std::string text = Net::LoginMessage(UIDLogin);
  if (EndlessSocket) EndlessSocket->Send(text);
  QV_LOG_INFO("[SEND]EndlessLogin " << Net::ForLog(text));
}

// Sends maxScore as it stands, so OnHeroDie sets that field first.
void EndlessBattle::DOPostBestScore() {
  if (EndlessSocket) EndlessSocket->Send(Net::PostScoreMessage(UIDLogin, maxScore));
}

void EndlessBattle::OnRecv(const std::string& s) {
  QV_LOG_INFO("[RECV]Endless " << Net::ForLog(s));
  Net::Dispatch(s, handlers, "EndlessBattle");
}

// The new id is held only in memory here; OnLogin writes it to the prefs once the server has
// answered the login.
void EndlessBattle::OnRequestID(const nlohmann::json& jd) {
  UIDLogin = Net::Text(jd, "UID");
  DOLogin();
}

void EndlessBattle::OnLogin(const nlohmann::json& jd) {
  std::string uid = Net::Text(jd, "UID");
  std::string name = Net::Text(jd, "nickname");
  UIDLogin = uid;
  nickname = name;
  Prefs::SetString("UID", UIDLogin);
  Prefs::SetString("NICKNAME", nickname);
  Prefs::Save();
}

void EndlessBattle::OnPostRank(const nlohmann::json& jd) {
  // The acknowledgement carries nothing the battle acts on.
  QV_LOG_DEBUG("EndlessBattle: score acknowledged, state " << jd.value("state", nlohmann::json()));
  DOCloseSocket();
}

void EndlessBattle::FixedUpdate() {
  Net::Poll(EndlessSocket.get(), IsConnected, lossLogged_, kLossMessage);
}

void EndlessBattle::OnDestroy() {
  // Before the fields the handlers use go: no completion runs after this.
  EndlessSocket.reset();
  IsConnected = false;
}

void EndlessBattle::NextHero(bool bRelive) {
  PlaceHero(bRelive, kArrows, [] { return glm::vec3(-10.0f, -2.0f, 0.0f); });
}

// With 30 rows, score 0 gives Id 1 and score 28 gives Id 29; at score 29 the test 30 < 30 fails
// and the last row serves from there on. An Id missing from the table also falls back to the last
// row.
const EndlessRow* EndlessBattle::RowForScore(int score) {
  Table<EndlessRow>* table = TableManager::Instance().EndlessTable();
  if (!table || table->RowCount() == 0) return nullptr;
  const EndlessRow* row = nullptr;
  if (score + 1 < table->RowCount()) row = table->GetRow(score + 1);
  return row ? row : table->LastRow();
}

void EndlessBattle::NextEnemy() {
  const EndlessRow* row = RowForScore(score);
  if (!row || row->EnemyList.empty()) {
    QV_LOG_ERROR("EndlessBattle: no endless row with enemies for score " << score);
    return;
  }
  int id = row->EnemyList[size_t(Random::RangeIntExclusive(0, int(row->EnemyList.size())))];
  // Drawn once, before the prefab loads; the callback hands back this same point whenever the
  // enemy arrives.
  glm::vec3 at = ZonePoint(row->EnemyZone);
  PlaceEnemy(id, [at] { return at; });
}

void EndlessBattle::OnEnemyDie(EnemyRagdoll* enemy) {
  if (!enemy) return;
  int gained = enemy->Data ? enemy->Data->Score : 0;
  int paid = enemy->Data ? enemy->Data->Coins : 0;
  score += gained;
  // Off the list before the next enemy is drawn: the corpse stays 2.2 s but the next enemy comes
  // after 2.0 s, and ZonePoint would otherwise keep its distance from the dead one.
  std::erase_if(EnemyList, [enemy](const Handle<EnemyRagdoll>& h) { return h.Get() == enemy; });
  if (GamePanel* hud = Hud()) hud->SetScore(score);
  coins += paid;
  UserData& user = UserData::Instance();
  user.coins += paid;
  // Stored the moment it is beaten: a run closed on its result screen keeps it.
  if (score > user.bestScore) {
    // Only a strictly higher score gets here, so equalling the old best is no record.
    user.bestScore = score;
    newRecord = true;
  }
  user.SaveData();
  enemy->IgnorePhysics();
  if (Transform* platform = enemy->transform()->parent())
    Destroy(platform->gameObject(), kCorpseRemoveDelay);
  Handle<EndlessBattle> me = this;
  Tween::DelayedCall(kNextEnemyDelay,
                     [me] {
                       if (EndlessBattle* battle = me.Get()) battle->NextEnemy();
                     })
      .IgnoreTimeScale()
      .SetTarget(this);
  if (GamePanel* hud = Hud()) hud->ChangeCoinsShow();
}

void EndlessBattle::OnHeroDie() {
  // Further death reports are dropped until PlaceHero clears the flag for a revived hero.
  if (gameOver) return;
  gameOver = true;
  // The server gets the best of all runs, not this one: with 50 stored, a run of 30 posts 50.
  maxScore = std::max(UserData::Instance().bestScore, score);
  DOPostBestScore();
  Handle<EndlessBattle> me = this;
  Tween::DelayedCall(
      kResultDelay,
      [me] {
        // Score and coins are read when the screen opens, so a kill during the delay is still
        // shown.
        EndlessBattle* battle = me.Get();
        if (!battle) return;
        if (EndlessEndPanel* screen = ResultScreen())
          screen->Show(battle->score, battle->coins, battle->newRecord);
        else
          QV_LOG_WARN("endless run over with score " << battle->score << ": no result screen");
      })
      .IgnoreTimeScale()
      .SetTarget(this);
}

}  // namespace qv::game
