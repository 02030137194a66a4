/*
 * Runs a one-against-one duel over a server connection and carries on against a simulated opponent
 * when the server fails. Init connects; the login reply asks for a match, the match reply places
 * two fighters, and the ready reply opens the duel, with phase_ deciding at each step which
 * messages and timers still count. FixedUpdate polls the socket, whose lines reach the On...
 * handlers through Dispatch, and watches for a lost connection. A duel under way is then rejoined
 * or finished offline, while a match not yet begun is replaced by an offline one. autoPlay
 * separates the two modes, and StartRound serves both. Either death ends in Finish, which reports
 * the result and shows it.
 */
#include "game/net/pvp_battle.h"

#include <algorithm>
#include <cmath>

#include "engine/audio/audio_clip.h"
#include "engine/core/config.h"
#include "engine/core/game_object.h"
#include "engine/core/instantiate.h"
#include "engine/core/log.h"
#include "engine/core/prefab.h"
#include "engine/core/prefs.h"
#include "engine/core/random.h"
#include "engine/core/registry.h"
#include "engine/core/time.h"
#include "engine/core/transform.h"
#include "engine/render/camera.h"
#include "engine/ui/text.h"
#include "game/battle/game_panel.h"
#include "game/combat/combat_links.h"
#include "game/combat/hero_ragdoll.h"
#include "game/data/arrow_row.h"
#include "game/data/audio_manager.h"
#include "game/data/hero_row.h"
#include "game/data/table_manager.h"
#include "game/data/user_data.h"
#include "game/net/net_player.h"
#include "game/net/pvp_end_panel.h"
#include "game/net/pvp_match_panel.h"
#include "game/screens/ui_battle.h"

namespace qv::game {

QV_REGISTER_COMPONENT(PVPBattle)

namespace {

GamePanel* Hud() {
  UIBattle* ui = UIBattle::Instance();
  return ui ? ui->gamePanel.Get() : nullptr;
}

GameObject* MatchPanelObject() {
  UIBattle* ui = UIBattle::Instance();
  return ui ? ui->pvpMatchPanel.Get() : nullptr;
}

PVPMatchPanel* MatchPanel() {
  GameObject* go = MatchPanelObject();
  return go ? go->GetComponent<PVPMatchPanel>() : nullptr;
}

PVPEndPanel* EndPanel() {
  UIBattle* ui = UIBattle::Instance();
  GameObject* go = ui ? ui->pvpendPanel.Get() : nullptr;
  return go ? go->GetComponent<PVPEndPanel>() : nullptr;
}

glm::vec2 ScreenOf(const Component* fighter) {
  Camera* cam = Camera::main();
  if (!cam || !fighter) return {0, 0};
  return glm::vec2(cam->WorldToScreenPoint(fighter->transform()->position()));
}

// The top of a fighter's head on screen: the turn timer floats above it, not over it.
glm::vec2 HeadTopOf(const Component* fighter) {
  Camera* cam = Camera::main();
  if (!cam || !fighter) return {0, 0};
  const Transform* head = fighter->transform()->Find("body/head");
  if (!head) return ScreenOf(fighter);
  const float radius = 0.3f * std::abs(head->lossyScale().y);
  return glm::vec2(cam->WorldToScreenPoint(head->position() + glm::vec3(0, radius, 0)));
}

// A missing or non-numeric value throws; inside a handler Dispatch logs that and drops the line,
// so an aim is never applied by half.
float Number(const nlohmann::json& jd, const char* key) {
  const nlohmann::json& v = jd.at(key);
  if (!v.is_number()) throw std::runtime_error(std::string(key) + " is not a number");
  return v.get<float>();
}

// Unlike Number this does not throw: an absent or non-integer state becomes -1, and the handler's
// own comparison decides.
int State(const nlohmann::json& jd) {
  auto it = jd.find("state");
  return it != jd.end() && it->is_number_integer() ? it->get<int>() : -1;
}

}  // namespace

// ---- start ----

void PVPBattle::Init() {
  // Empty until a server has given this player an id; Connect then asks for one instead of logging
  // in.
  UID = Prefs::GetString("UID");
  // Stands in as id and nickname of an offline opponent; CreateOpponent overwrites it with the
  // matched player's id.
  OtherUID = RandomUID();
  // 0 means no duel on the server, and ConnectionLost does not try to rejoin without an id.
  battleId = 0;
  host = Config::GetString("net.gameServerHost", "127.0.0.1");
  port = Config::GetInt("net.gameServerPort", protocol::kDefaultPort);
  // Each deadline passes its present value as the default, so a setting absent from the
  // configuration leaves it unchanged.
  matchReplyDeadline = float(Config::GetSeconds("net.matchReplySeconds", matchReplyDeadline));
  readyReplyDeadline = float(Config::GetSeconds("net.readyReplySeconds", readyReplyDeadline));
  silenceDeadline = float(Config::GetSeconds("net.duelSilenceSeconds", silenceDeadline));
  rejoinSeconds = float(Config::GetSeconds("net.rejoinSeconds", rejoinSeconds));
  Connect();
  if (GameObject* panel = MatchPanelObject()) panel->SetActive(true);
  if (Transform* block = BlockTFM.Get()) block->SetPosition({0, -100, 0});
  LoadAsset<AudioClip>("AudioClip/pvp", [](std::shared_ptr<AudioClip> clip) {
    if (AudioManager* audio = AudioManager::Instance()) audio->PlayMusic(clip);
  });
  // Harmless once the login has been answered, as the phase has then moved on; the later waits
  // have deadlines of their own.
  After(connectDeadline, [](PVPBattle& b) {
    // No connection, or no login reply on it.
    if (b.phase_ == Phase::Connecting) {
      QV_LOG_WARN("PVPBattle: no login at " << b.host << ":" << b.port << ", playing offline");
      b.OfflineMatch();
    }
  });
}

std::string PVPBattle::RandomUID() {
  static constexpr char kChars[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  std::string id;
  // The upper bound is exclusive: indexes run from 0 to 35, and the array's closing zero at 36 is
  // never drawn.
  for (int i = 0; i < 10; ++i) id += kChars[Random::RangeIntExclusive(0, 36)];
  return id;
}

// The delayed action reaches the duel through a handle and is skipped if that is gone. It ignores
// the time scale, so a slowed or paused game does not hold it up. The returned handle lets a
// round's timer be killed.
TweenHandle PVPBattle::After(float seconds, std::function<void(PVPBattle&)> action) {
  Handle<PVPBattle> me = this;
  return Tween::DelayedCall(seconds,
                            [me, action = std::move(action)] {
                              if (PVPBattle* b = me.Get()) action(*b);
                            })
      .IgnoreTimeScale()
      .SetTarget(this);
}

// ---- the channel ----

void PVPBattle::Connect() {
  IsConnected = false;
  // The index is the message's msgId. Slots left empty, such as 9, make Dispatch ignore that
  // message, and kHandlerSlots must stay above the highest index used here, 14.
  handlers.assign(kHandlerSlots, nullptr);
  handlers[1] = [this](const nlohmann::json& jd) { OnRequestID(jd); };
  handlers[2] = [this](const nlohmann::json& jd) { OnLogin(jd); };
  handlers[3] = [this](const nlohmann::json& jd) { OnRequestBattle(jd); };
  handlers[4] = [this](const nlohmann::json& jd) { OnBattleReady(jd); };
  handlers[5] = [this](const nlohmann::json& jd) { OnRoundStart(jd); };
  handlers[6] = [this](const nlohmann::json& jd) { OnNetAiming(jd); };
  handlers[7] = [this](const nlohmann::json& jd) { OnNetShot(jd); };
  handlers[8] = [this](const nlohmann::json& jd) { OnBattleEnd(jd); };
  handlers[10] = [this](const nlohmann::json& jd) { OnRoundTimer(jd); };
  handlers[11] = [this](const nlohmann::json& jd) { OnPVPEnd(jd); };
  handlers[12] = [this](const nlohmann::json& jd) { OnRejoin(jd); };
  handlers[13] = [this](const nlohmann::json& jd) { OnOpponentAway(jd); };
  handlers[14] = [this](const nlohmann::json& jd) { OnOpponentBack(jd); };
  if (socket) socket->Close();
  socket = std::make_unique<Net::TCPSocket>();
  socket->onRecv = [this](const std::string& line) { OnRecv(line); };
  lossLogged_ = false;
  // The completion runs on the network thread: it touches only the channel and the
  // flag, and what it sends is decided here.
  Net::TCPSocket* channel = socket.get();
  std::atomic<bool>* connected = &IsConnected;
  // Without an id the first message asks for one, and OnRequestID then logs in with it; with an id
  // the login goes out directly.
  std::string first = UID.empty() ? Net::RequestIdMessage() : Net::LoginMessage(UID);
  if (!UID.empty()) QV_LOG_ERROR("[SEND]PVP " << Net::ForLog(first));
  socket->Connect(host, port, [channel, connected, first] {
    *connected = true;
    channel->Send(first);
  });
}

// Closes the socket but keeps the object, because handlers such as OnBattleEnd come here while the
// socket's own Update is still delivering their line.
void PVPBattle::CloseChannel() {
  if (socket) socket->Close();
  IsConnected = false;
}

void PVPBattle::Send(const std::string& text) {
  if (socket) socket->Send(text);
}

void PVPBattle::SendLogin() {
  std::string text = Net::LoginMessage(UID);
  QV_LOG_ERROR("[SEND]PVP " << Net::ForLog(text));
  Send(text);
}

// Rejoining has its own step, with its own polling. Offline play needs no polling, which is why
// ReportPk clears autoPlay before it connects again.
void PVPBattle::FixedUpdate() {
  if (phase_ == Phase::Rejoining) return RejoinStep();
  if (!IsConnected || autoPlay || !socket) return;
  if (socket->IsConnected() && !TooLongSilent()) {
    socket->Update();
    return;
  }
  ConnectionLost();
}

// Counts fixed steps without a new byte, and only while a ready reply or the duel's messages are
// due; other phases have a limit of 0, which means none. With a limit of 10 s and steps of 0.02 s,
// the connection is given up after about 500 silent steps.
bool PVPBattle::TooLongSilent() {
  float limit = phase_ == Phase::WaitingReady ? readyReplyDeadline
                : phase_ == Phase::Dueling    ? silenceDeadline
                                              : 0;
  std::uint64_t heard = socket->ReceivedBytes();
  // Compared for difference, not growth, so the smaller count of a fresh socket also restarts the
  // clock. After a death silence no longer matters.
  if (limit <= 0 || EitherDead() || heard != heardBytes_) {
    heardBytes_ = heard;
    silentFor_ = 0;
    return false;
  }
  silentFor_ += Time::fixedDeltaTime();
  if (silentFor_ <= limit) return false;
  // A server that stops talking without closing would leave the player waiting
  // for a ready or a round that never comes.
  QV_LOG_WARN("PVPBattle: the server has been silent for " << limit << " s; the connection is taken as lost");
  socket->Close();
  return true;
}

// Chooses what replaces the connection. A decided duel keeps its result. A running duel is
// rejoined if it has an id and a rejoin time is set, and otherwise goes on offline with the same
// fighters. Before the duel has begun, a new offline match is made.
void PVPBattle::ConnectionLost() {
  if (!lossLogged_) QV_LOG_ERROR(kLossMessage);
  lossLogged_ = true;
  IsConnected = false;
  if (EitherDead() || phase_ == Phase::Ended) return;
  if (phase_ == Phase::Dueling && rejoinSeconds > 0 && battleId != 0)
    StartRejoin();
  else if (phase_ == Phase::Dueling)
    GoOffline(kConnectionLost);
  else
    OfflineMatch();
}

void PVPBattle::OnDisable() { CloseChannel(); }

void PVPBattle::OnDestroy() {
  // Before the fields the handlers use go: no completion runs after this.
  socket.reset();
  IsConnected = false;
}

void PVPBattle::OnRecv(const std::string& line) {
  // A developer's aid only: the line carries the opponent's exact aim.
  if (UIBattle* ui = UIBattle::Instance(); ui && UIBattle::ShowNetMessages())
    if (ui::Text* log = ui->logText.Get()) {
      // Whatever the server sends is shown as plain text, never as markup, and
      // without the UIDs: the screen may be filmed or shared.
      log->supportRichText = false;
      log->text = Net::ForLog(line);
    }
  // Counted as the server counts what it sends a side: from the match reply on, and
  // not the login and rejoin replies of a fresh connection.
  bool duelLine = phase_ == Phase::Matched || phase_ == Phase::WaitingReady || phase_ == Phase::Dueling;
  // Counted before the dispatch, so a line whose handler fails still counts as received. OnLogin
  // sends the number with a rejoin request.
  if (duelLine) ++linesSeen_;
  Net::Dispatch(line, handlers, "PVPBattle");
}

// ---- login and match ----

void PVPBattle::OnRequestID(const nlohmann::json& jd) {
  // A reply without "UID" throws here and is dropped; the connect deadline then leads to the
  // offline match.
  UID = Net::Text(jd, "UID");
  SendLogin();
}

void PVPBattle::OnLogin(const nlohmann::json& jd) {
  UID = Net::Text(jd, "UID");
  Prefs::SetString("UID", UID);
  Prefs::Save();
  // A login reply serves three purposes, tested in this order: to resume a duel, to report an
  // offline result, or to ask for a new duel. A rejoining connection must not fall through and
  // request another match.
  if (phase_ == Phase::Rejoining) {
    Send(protocol::Encode(protocol::RejoinRequest{UID, battleId, linesSeen_}));
    return;
  }
  if (IsPkOver) {
    // This connection only reports the offline duel that just ended.
    Send(protocol::Encode(protocol::PkEndRequest{UID, IsPk}));
    // Cleared so that one result is sent once; awaitingPkReply_ in turn lets OnPVPEnd accept a
    // single acknowledgement.
    IsPkOver = false;
    awaitingPkReply_ = true;
    return;
  }
  if (phase_ != Phase::Connecting) return;
  protocol::BattleRequest request;
  request.uid = UID;
  request.heroId = UserData::Instance().heroId;
  request.weapon = UserData::Instance().arrowId;
  // Proposes places for both sides, the left one at x from -15 to -9 and the right one from 9 to
  // 15. The sign of x later decides in PlaceFighter who is mirrored.
  request.lx = Random::Range(-15.0f, -9.0f);
  request.ly = Random::Range(-5.0f, 5.0f);
  request.rx = Random::Range(9.0f, 15.0f);
  request.ry = Random::Range(-5.0f, 5.0f);
  std::string text = protocol::Encode(request);
  QV_LOG_INFO("PVPBattle: duel requested " << Net::ForLog(text));
  Send(text);
  phase_ = Phase::Matching;
  After(matchReplyDeadline, [](PVPBattle& b) {
    if (b.phase_ != Phase::Matching) return;
    QV_LOG_WARN("PVPBattle: no match reply, playing offline");
    b.OfflineMatch();
  });
}

void PVPBattle::OnRequestBattle(const nlohmann::json& jd) {
  // A late reply after the duel went offline changes nothing.
  if (phase_ != Phase::Matching) return;
  // Passed on as text because the parser takes the protocol's own Json type.
  auto reply = protocol::ParseMatchReply(protocol::Json::parse(jd.dump()));
  if (reply && reply->state == protocol::kMatched) {
    battleId = int(reply->battleId);
    linesSeen_ = 0;
    // The phase is still Matching on this return, so the match-reply deadline remains in force and
    // turns the match into an offline one. The same holds for the unreadable match reply below.
    if (reply->heros.size() < 2) {
      QV_LOG_ERROR("ERROR: OnRequestBattle");
      return;
    }
    Matched(reply->heros);
    return;
  }
  if (State(jd) == protocol::kMatched) {
    QV_LOG_ERROR("ERROR: OnRequestBattle");
    return;
  }
  OfflineMatch();
}

// Needs at least two entries. The raised fighters_ makes prefab loads from an earlier pair stale,
// and the entry with this player's UID becomes the controlled fighter; the other is the opponent.
void PVPBattle::Matched(const std::vector<protocol::FighterEntry>& heros) {
  ++fighters_;
  for (size_t i = 0; i < 2; ++i) {
    if (heros[i].uid == UID)
      CreatePlayer(heros[i]);
    else
      CreateOpponent(heros[i]);
  }
  if (PVPMatchPanel* panel = MatchPanel()) panel->SetPlayers(heros);
  phase_ = Phase::Matched;
  After(kReadyDelay, [](PVPBattle& b) { b.BattleReady(); });
}

// Builds a match without a server from any earlier state. Channel and old fighters go first, and
// autoPlay must be set before Matched, since BattleReady reads it to skip the ready exchange.
void PVPBattle::OfflineMatch() {
  CloseChannel();
  autoPlay = true;
  RemoveFighters();
  const UserData& user = UserData::Instance();
  protocol::FighterEntry me;
  me.uid = UID;
  me.nickname = Prefs::GetString("NICKNAME");
  me.heroId = user.heroId;
  me.weapon = user.arrowId;
  // The player is placed on the left, from -12 to -5, and the opponent on the right, from 5 to 12;
  // BattleReady relies on this when it shows the left-hand notice offline.
  me.x = Random::Range(-12.0f, -5.0f);
  me.y = Random::Range(-3.0f, 3.0f);
  protocol::FighterEntry other;
  other.uid = OtherUID;
  other.nickname = OtherUID;
  other.heroId = user.heroId;
  other.weapon = user.arrowId;
  other.x = Random::Range(5.0f, 12.0f);
  other.y = Random::Range(-3.0f, 3.0f);
  // The match screen may still be cycling (no reply ever came): it must show.
  if (GameObject* panel = MatchPanelObject()) panel->SetActive(true);
  Matched({me, other});
}

void PVPBattle::BattleReady() {
  // Two of these delays can be pending when an online match is replaced by an offline one before
  // it was ready. The first to fire moves the phase on, and the second ends here.
  if (phase_ != Phase::Matched) return;
  if (!autoPlay) {
    Send(protocol::Encode(protocol::ReadyRequest{UID, battleId}));
    phase_ = Phase::WaitingReady;
    return;
  }
  if (GameObject* panel = MatchPanelObject()) panel->SetActive(false);
  if (GamePanel* hud = Hud()) hud->ShowMatchLeft();
  phase_ = Phase::Dueling;
  StartRound(true);
}

void PVPBattle::OnBattleReady(const nlohmann::json&) {
  // Opens the duel but starts no round: online the first turn comes with the server's round
  // message, which OnRoundStart accepts only in this phase.
  if (phase_ != Phase::WaitingReady) return;
  if (GameObject* panel = MatchPanelObject()) panel->SetActive(false);
  if (GamePanel* hud = Hud()) PlayerOnRight() ? hud->ShowMatchRight() : hud->ShowMatchLeft();
  phase_ = Phase::Dueling;
}

bool PVPBattle::PlayerOnRight() const {
  const game::HeroRagdoll* hero = HeroRagdoll.Get();
  return hero && hero->transform()->position().x >= 0;
}

// ---- the fighters ----

// Both fighters of an entry the same way: the hero row's prefab at ("x", "y"),
// mirrored on the right, its arrow and row, Appear, health 5 of 5; then `ready`.
// A load still on its way when the fighters are replaced places nothing.
template <class Fighter>
void PVPBattle::PlaceFighter(const protocol::FighterEntry& entry, std::string HeroRow::*prefabOf,
                             std::function<void(PVPBattle&, GameObject*, Fighter*)> ready) {
  const Table<HeroRow>* table = TableManager::Instance().HeroTable();
  const HeroRow* row = table ? table->GetRow(entry.heroId) : nullptr;
  // An older or newer client may name a hero or arrow this game has no row for: the
  // fighter still has to stand, or the duel cannot be won.
  if (!row && table && table->FirstRow()) {
    QV_LOG_WARN("PVPBattle: no hero row " << entry.heroId << "; using the first");
    row = table->FirstRow();
  }
  if (!row) {
    QV_LOG_ERROR("PVPBattle: no hero row " << entry.heroId);
    return;
  }
  int weapon = entry.weapon;
  if (const Table<ArrowRow>* arrows = TableManager::Instance().ArrowTable();
      arrows && !arrows->GetRow(weapon) && arrows->FirstRow()) {
    QV_LOG_WARN("PVPBattle: no arrow row " << weapon << "; using the first");
    weapon = arrows->FirstRow()->Id;
  }
  Handle<PVPBattle> me = this;
  const int generation = fighters_;
  const std::string& path = row->*prefabOf;
  LoadAsset<Prefab>(path, [me, generation, entry, row, weapon, path, ready](std::shared_ptr<Prefab> prefab) {
    PVPBattle* b = me.Get();
    if (!b || b->fighters_ != generation) return;
    GameObject* platform = Instantiate(*prefab, {float(entry.x), float(entry.y), 0}, glm::quat(1, 0, 0, 0));
    // The fighter sits below the platform that is instantiated, so the platform is what gets
    // mirrored here and destroyed in RemoveFighters.
    auto* fighter = platform ? platform->GetComponentInChildren<Fighter>(true) : nullptr;
    if (!fighter) {
      QV_LOG_ERROR(path << " has no " << Fighter::kTypeName);
      if (platform) Destroy(platform);
      return;
    }
    if (entry.x > 0) {
      // Negating the x scale turns platform and fighter to face left: an entry at x = 10 with
      // scale 1 gets -1 and the RIGHT side.
      glm::vec3 s = platform->transform()->localScale();
      platform->transform()->SetLocalScale({-s.x, s.y, s.z});
      fighter->side = SideEnum::RIGHT;
    }
    // Arrow and row are set before Appear so that it can use them; health is set after it, so the
    // duel's kHealth holds whatever Appear did.
    fighter->arrowId = weapon;
    fighter->Data = row;
    fighter->Appear();
    fighter->maxHealth = kHealth;
    fighter->SetHealth(kHealth);
    fighter->RefreshHealth();
    ready(*b, platform, fighter);
  });
}

void PVPBattle::CreatePlayer(const protocol::FighterEntry& entry) {
  PlaceFighter<game::HeroRagdoll>(entry, &HeroRow::PrefabPlatform, [](PVPBattle& b, GameObject* platform,
                                                                      game::HeroRagdoll* hero) {
    Handle<PVPBattle> me = &b;
    // The fighter reports its aim and shots through these callbacks; the handle makes them do
    // nothing once the duel is gone.
    hero->onAiming = [me](float rate, float angle) {
      if (PVPBattle* battle = me.Get()) battle->DOAiming(rate, angle);
    };
    hero->onShot = [me](float rate, float angle) {
      if (PVPBattle* battle = me.Get()) battle->DOShot(rate, angle);
    };
    // Not before the first round: the duel decides whose turn it is.
    hero->IsMyRound = false;
    hero->arrowNum = kArrows;
    SendToGamePanel("SetArrows", std::to_string(kArrows));
    if (UIBattle* ui = UIBattle::Instance()) {
      ui->hero = platform;
      ui->ok = true;
    }
    if (auto line = Resources::Load<Prefab>("Prefab/AimingLine")) Instantiate(*line);
    // Set only when the prefab has loaded, so until then the handle is empty and every use has to
    // check it.
    b.HeroRagdoll = hero;
    b.gameOver = false;
  });
}

void PVPBattle::CreateOpponent(const protocol::FighterEntry& entry) {
  OtherUID = entry.uid;
  OtherNickname = entry.nickname;
  PlaceFighter<game::NetPlayer>(entry, &HeroRow::NetPlayer,
                                [](PVPBattle& b, GameObject*, game::NetPlayer* np) { b.NetPlayer = np; });
}

void PVPBattle::RemoveFighters() {
  // A load still under way carries the old number and places nothing when it completes, so no
  // fighter of the old pair can appear beside the new one.
  ++fighters_;
  if (game::HeroRagdoll* hero = HeroRagdoll.Get())
    if (Transform* platform = hero->transform()->parent()) Destroy(platform->gameObject());
  if (game::NetPlayer* np = NetPlayer.Get())
    if (Transform* platform = np->transform()->parent()) Destroy(platform->gameObject());
  HeroRagdoll = {};
  NetPlayer = {};
}

// A fighter not yet loaded counts as alive. gameOver keeps the answer true after the end, even if
// a fighter object has gone.
bool PVPBattle::EitherDead() const {
  const game::HeroRagdoll* hero = HeroRagdoll.Get();
  const game::NetPlayer* np = NetPlayer.Get();
  return (hero && hero->IsDead) || (np && np->IsDead) || gameOver;
}

// ---- rounds ----

void PVPBattle::OnRoundStart(const nlohmann::json& jd) {
  if (State(jd) != protocol::kRoundStarted || phase_ != Phase::Dueling) return;
  StartRound(Net::Text(jd, "UID") == UID);
}

// Gives the turn to one side in both modes. Online the server keeps the time and is sent an
// acknowledgement. Offline each turn schedules the next: the player's lasts kOfflineRound seconds
// unless a shot ends it sooner, the opponent's a random thinking time plus kAfterShotDelay.
void PVPBattle::StartRound(bool mine) {
  if (EitherDead()) return;
  game::HeroRagdoll* hero = HeroRagdoll.Get();
  game::NetPlayer* np = NetPlayer.Get();
  GamePanel* hud = Hud();
  if (hero) hero->SetMyRound(mine);
  if (np) np->IsMyRound = !mine;
  // The turn changing hands is heard as well as seen.
  PlayClip(Resources::Load<AudioClip>("AudioClip/turn"), nullptr);
  if (mine) {
    if (hud) {
      hud->ShowMyRound();
      hud->MoveRoundTimer(HeadTopOf(hero));
    }
    if (autoPlay) {
      if (hud) hud->AutoRoundTimer(kOfflineRound);
      if (np) np->autoPlay = false;
      // Passes the turn on if the player does not shoot; DOShot kills this timer and sets a
      // shorter path to the next turn.
      roundTween = After(float(kOfflineRound), [](PVPBattle& b) { b.StartRound(false); });
    }
  } else {
    if (hud) {
      hud->ShowOtherRound();
      hud->MoveRoundTimer(HeadTopOf(np));
    }
    if (autoPlay) {
      if (hud) hud->AutoRoundTimer(kOfflineRound);
      float think = Random::Range(kThinkMin, kThinkMax);
      After(think, [](PVPBattle& b) {
        // This thinking delay is not held in roundTween, so killing that does not stop it, and a
        // duel decided meanwhile is caught here.
        if (b.EitherDead()) return;
        if (game::NetPlayer* opponent = b.NetPlayer.Get()) {
          opponent->autoPlay = true;
          opponent->AimStart();
        }
      });
      // Measured from the start of the turn: after 2 s of thinking the player's turn comes at 2 s
      // plus kAfterShotDelay.
      roundTween = After(think + kAfterShotDelay, [](PVPBattle& b) { b.StartRound(true); });
    }
  }
  if (!autoPlay) Send(protocol::Encode(protocol::RoundAck{UID, battleId}));
}

void PVPBattle::OnRoundTimer(const nlohmann::json& jd) {
  auto it = jd.find("timer");
  if (it == jd.end() || !it->is_number_integer()) return;
  // Kept as well as shown, because GoOffline lets the turn run on from the last value the server
  // sent.
  timer = it->get<int>();
  if (GamePanel* hud = Hud()) hud->SetRoundTimer(timer);
}

void PVPBattle::DOAiming(float aimingRate, float aimingAngle) {
  if (autoPlay) return;
  protocol::AimRequest aim;
  aim.id = protocol::MsgId::Aiming;
  aim.uid = UID;
  aim.battleId = battleId;
  aim.aimingRate = aimingRate;
  aim.aimingAngle = aimingAngle;
  Send(protocol::Encode(aim));
}

void PVPBattle::DOShot(float aimingRate, float aimingAngle) {
  // A draw loosed just as the connection dropped: the server never saw it, so it
  // cannot be the round's shot.
  if (phase_ == Phase::Rejoining) return;
  game::HeroRagdoll* hero = HeroRagdoll.Get();
  // Taken away at once, so a turn yields one shot; the next turn comes from the server online, or
  // from the delay below offline.
  if (hero) hero->IsMyRound = false;
  if (!autoPlay && socket && socket->IsConnected()) {
    protocol::AimRequest shot;
    shot.id = protocol::MsgId::Shot;
    shot.uid = UID;
    shot.battleId = battleId;
    shot.aimingRate = aimingRate;
    shot.aimingAngle = aimingAngle;
    Send(protocol::Encode(shot));
    return;
  }
  // The shot replaces the turn's time-out; with both timers left running the turn would change
  // hands twice.
  roundTween.Kill();
  roundTween = After(kAfterShotDelay, [](PVPBattle& b) { b.StartRound(false); });
}

void PVPBattle::OnNetAiming(const nlohmann::json& jd) {
  if (State(jd) != protocol::kRelayed) return;
  if (game::NetPlayer* np = NetPlayer.Get()) np->NetAiming(Number(jd, "aimingRate"), Number(jd, "aimingAngle"));
}

void PVPBattle::OnNetShot(const nlohmann::json& jd) {
  if (State(jd) != protocol::kRelayed) return;
  QV_LOG_INFO("PVPBattle: the opponent's shot arrived");
  if (game::NetPlayer* np = NetPlayer.Get()) np->NetShot(Number(jd, "aimingRate"), Number(jd, "aimingAngle"));
}

// ---- the end ----

void PVPBattle::OnNetPlayerDie() {
  // The first death decides the duel: if the other fighter falls too, its report ends here and
  // neither result nor reward changes.
  if (gameOver) return;
  Finish(true);
}

void PVPBattle::OnHeroDie() {
  if (gameOver) return;
  Finish(false);
}

void PVPBattle::Finish(bool won) {
  // Set first, because EitherDead reads it: from here on no round starts and a lost connection no
  // longer begins a rejoin.
  gameOver = true;
  if (GamePanel* hud = Hud()) {
    hud->ShowOpponentAway(-1, {});
    hud->ShowReconnecting(-1);
  }
  roundTween.Kill();
  IsPk = won ? protocol::kPkWon : protocol::kPkLost;
  // Must be set before ReportPk, which clears it if the result can go out at once and otherwise
  // leaves it for the next login reply.
  IsPkOver = true;
  ReportPk();
  if (won) {
    // Saved at the moment of credit: the coins a player saw must survive a crash.
    UserData& user = UserData::Instance();
    user.coins += kWinCoins;
    user.SaveData();
    SendToGamePanel("SetCoins");
  }
  After(kResultDelay, [won](PVPBattle& b) {
    if (PVPEndPanel* screen = EndPanel())
      screen->Show(won, b.OtherNickname, won ? kWinCoins : 0);
    else
      QV_LOG_WARN("PVPBattle: duel over, no result screen");
  });
}

// Sends the result on the live connection if there is one, and otherwise opens a new one just for
// the report. In the second case OnLogin does the sending.
void PVPBattle::ReportPk() {
  if (!autoPlay && socket && socket->IsConnected()) {
    std::string text = protocol::Encode(protocol::PkEndRequest{UID, IsPk});
    QV_LOG_INFO("[SEND] " << Net::ForLog(text));
    Send(text);
    IsPkOver = false;
    awaitingPkReply_ = true;
    return;
  }
  // Offline: a fresh connection logs in and its login reply sends the result.
  autoPlay = false;
  // In this phase a failed connection is left alone by ConnectionLost, where it would otherwise
  // start another offline match.
  phase_ = Phase::Ended;
  Connect();
}

void PVPBattle::OnPVPEnd(const nlohmann::json& jd) {
  QV_LOG_ERROR("[RECV]OnPVPEnd " << jd.value("msgId", 0));
  // Only the acknowledgement of this duel's own report counts, and only once: a
  // server that sends 11 unasked must not be able to hand out wins.
  if (!awaitingPkReply_) {
    QV_LOG_WARN("PVPBattle: a duel result this duel did not report; ignored");
    return;
  }
  awaitingPkReply_ = false;
  UserData& user = UserData::Instance();
  // The statistics change only on the server's acknowledgement, while the win's coins were
  // credited in Finish. Both totals are updated before the rate text is made from them.
  user.pvpCount += 1;
  if (IsPk == protocol::kPkWon) user.pvpVictory += 1;
  user.pvpWin = UserData::WinRateText(user.pvpCount, user.pvpVictory);
  user.SaveData();
  Send(protocol::Encode(protocol::BattleEndRequest{UID, battleId, 0}));
}

void PVPBattle::OnBattleEnd(const nlohmann::json&) {
  CloseChannel();
  QV_LOG_ERROR("OnBattleEnd");
  // After a death the server's closing message is the normal end, and the result already set
  // stands.
  if (EitherDead() || phase_ == Phase::Ended) {
    phase_ = Phase::Ended;
    return;
  }
  if (phase_ == Phase::Dueling)
    GoOffline(kOpponentLeft);
  else
    OfflineMatch();  // ended before it was ready: the player would wait forever
}

// Continues the running duel with the same fighters, unlike OfflineMatch, which makes new ones.
// The side whose turn it is keeps it, and from its end StartRound schedules everything.
void PVPBattle::GoOffline(const char* notice) {
  CloseChannel();
  autoPlay = true;
  opponentAway_ = false;
  QV_LOG_INFO("PVPBattle: the rest of the duel is played offline");
  GamePanel* hud = Hud();
  if (hud) {
    hud->ShowOpponentAway(-1, {});
    hud->AutoRoundTimer(timer);
    // The player must not be switched to a simulated opponent unawares.
    hud->ShowCallout(notice, kNoticeSeconds);
  }
  game::NetPlayer* np = NetPlayer.Get();
  if (np && np->IsMyRound) {
    np->autoPlay = true;
    // Its first move waits until the notice has been read.
    After(kNoticeSeconds, [](PVPBattle& b) {
      game::NetPlayer* opponent = b.NetPlayer.Get();
      // The state is checked again after the notice, as a death or a change of turn in the
      // meantime must not set off a simulated shot.
      if (!b.EitherDead() && opponent && opponent->IsMyRound) opponent->AimStart();
    });
    roundTween = After(kNoticeSeconds + kAfterShotDelay, [](PVPBattle& b) { b.StartRound(true); });
  } else {
    // The player keeps the seconds left: with a last timer of 7, the opponent's turn begins 7 s
    // from now unless a shot comes first.
    roundTween = After(float(timer), [](PVPBattle& b) { b.StartRound(false); });
  }
}

// ---- a dropped connection, mended ----

void PVPBattle::StartRejoin() {
  QV_LOG_WARN("PVPBattle: the duel's connection dropped; rejoining for up to " << rejoinSeconds << " s");
  CloseChannel();
  phase_ = Phase::Rejoining;
  rejoinLeft_ = rejoinSeconds;
  backoff_ = rejoinFirstBackoff;
  // No wait before the first try: the next RejoinStep connects at once, and the back-off applies
  // only between failed tries.
  retryIn_ = 0;
  attempting_ = false;
  // The turn stays the player's, but no shot can go out until the server hears it.
  game::HeroRagdoll* hero = HeroRagdoll.Get();
  // Remembered before the turn is taken away; EndRejoin gives it back whether or not the rejoin
  // succeeded.
  heldMyRound_ = hero && hero->IsMyRound;
  if (hero) hero->SetMyRound(false);  // a draw under way is put down
  if (GamePanel* hud = Hud()) hud->ShowReconnecting(int(std::ceil(rejoinLeft_)));
}

// Runs once per fixed step while rejoining. rejoinLeft_ limits the whole effort, attemptLeft_ a
// single connection and retryIn_ the pause between two; when the first runs out the duel goes on
// offline.
void PVPBattle::RejoinStep() {
  float dt = Time::fixedDeltaTime();
  rejoinLeft_ -= dt;
  if (EitherDead() || rejoinLeft_ <= 0) return EndRejoin(false);
  if (GamePanel* hud = Hud()) hud->ShowReconnecting(int(std::ceil(rejoinLeft_)));
  if (attempting_) {
    attemptLeft_ -= dt;
    // IsConnected turns true once the connection has been made, so a socket still connecting is
    // not taken for a dropped one and only attemptLeft_ limits it.
    bool dropped = IsConnected && (!socket || !socket->IsConnected());
    if (!dropped && attemptLeft_ > 0) {
      if (IsConnected) socket->Update();  // the login and the rejoin's reply
      // Nothing may follow the Update in this step: the reply it delivers can run EndRejoin, which
      // changes the phase and may close the channel.
      return;
    }
    // Refused at the door, dropped again, or no answer in time: the next try after a wait.
    CloseChannel();
    attempting_ = false;
    // The present wait is used and then doubled up to the cap. With a first wait of 1 s and a cap
    // of 5 s, the pauses are 1, 2, 4, 5 and 5 s.
    retryIn_ = backoff_;
    backoff_ = std::min(backoff_ * 2, rejoinMaxBackoff);
    return;
  }
  retryIn_ -= dt;
  if (retryIn_ > 0) return;
  attempting_ = true;
  attemptLeft_ = rejoinAttemptSeconds;
  Connect();
}

void PVPBattle::OnRejoin(const nlohmann::json& jd) {
  if (phase_ != Phase::Rejoining) return;
  // A refusal is final: any state but kRejoined ends the rejoining now, with no further tries in
  // the time left.
  EndRejoin(State(jd) == protocol::kRejoined);
}

void PVPBattle::EndRejoin(bool back) {
  attempting_ = false;
  if (GamePanel* hud = Hud()) hud->ShowReconnecting(-1);
  if (game::HeroRagdoll* hero = HeroRagdoll.Get()) hero->SetMyRound(heldMyRound_);
  // Back to Dueling before either outcome, so that the missed lines are handled on success and the
  // offline turns run in the usual phase on failure.
  phase_ = Phase::Dueling;
  if (back) {
    QV_LOG_INFO("PVPBattle: rejoined the duel");
    // Silence is counted from this moment, so the time without a connection does not bring on the
    // next loss.
    heardBytes_ = socket ? socket->ReceivedBytes() : 0;
    silentFor_ = 0;
    return;  // what was missed follows on this connection
  }
  QV_LOG_WARN("PVPBattle: could not rejoin the duel");
  if (EitherDead()) {
    CloseChannel();
    return;
  }
  GoOffline(kConnectionLost);
}

void PVPBattle::OnOpponentAway(const nlohmann::json& jd) {
  if (phase_ != Phase::Dueling || EitherDead()) return;
  auto it = jd.find("seconds");
  // A missing or non-integer number leaves the display as it is. A negative one is raised to 0
  // below, because -1 is the value that hides the notice.
  if (it == jd.end() || !it->is_number_integer()) return;
  if (!opponentAway_) QV_LOG_INFO("PVPBattle: the opponent's connection dropped; the duel waits for it");
  opponentAway_ = true;
  // The round's clock stands still meanwhile: the server sends no timer until the opponent is back.
  if (GamePanel* hud = Hud()) hud->ShowOpponentAway(std::max(0, it->get<int>()), ScreenOf(NetPlayer.Get()));
}

void PVPBattle::OnOpponentBack(const nlohmann::json&) {
  if (opponentAway_) QV_LOG_INFO("PVPBattle: the opponent is back");
  opponentAway_ = false;
  // Hides the notice even if none was up, so a repeated message does no harm.
  if (GamePanel* hud = Hud()) hud->ShowOpponentAway(-1, {});
}

}  // namespace qv::game
