#include "server/game/game_service.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>

#include <algorithm>
#include <cmath>
#include <deque>
#include <random>
#include <unordered_map>
#include <unordered_set>
#include <unordered_set>
#include <utility>

#include "protocol/messages.h"
#include "server/game/connection.h"
#include "server/game/tokens.h"
#include "server/game/web_socket_connection.h"
#include "server/log.h"
#include "server/metrics/metrics.h"
#include "server/storage/storage_worker.h"
#include "server/storage/uid_hash.h"

namespace qv::server {

namespace asio = boost::asio;
namespace pr = qv::protocol;
using tcp = asio::ip::tcp;

namespace {

// The ranges the game draws its positions from: a hostile value cannot put
// both fighters on one side or off the field.
constexpr double kLeftXMin = -15, kLeftXMax = -9, kRightXMin = 9, kRightXMax = 15, kYMin = -5, kYMax = 5;

double Clamp(double v, double lo, double hi) {
  if (!std::isfinite(v)) return (lo + hi) / 2;
  return std::clamp(v, lo, hi);
}

struct LoginOutcome {
  std::optional<Identity> identity;  // none: unknown and no new identity allowed, or banned
  bool created = false;
  bool banned = false;
};

}  // namespace

struct Side {
  std::shared_ptr<Connection> conn;  // reset once the side has left
  std::string uid;
  // What the other side knows it by: a UID logs in, so it never goes to the opponent.
  std::string alias;
  int report = 0;         // its "pk": 1 won, 2 lost; 0 not yet
  bool ready = false;
  bool sentEnd = false;   // the server has sent it an 8
  bool dropped = false;   // its client closed the connection before any 8 from the server
  bool left = false;      // no longer takes part (8 either way, or gone)
};

enum class Phase { WaitingReady, Round, Grace, Landing, Reporting };

struct Battle {
  explicit Battle(const Strand& strand)
      : phaseTimer(strand), tickTimer(strand), resultTimer(strand), holdTimer(strand) {}
  std::int64_t id = 0;
  Side sides[2];
  Phase phase = Phase::WaitingReady;
  bool started = false;  // both sides were ready, so a result can mean something
  bool decided = false;
  int turn = 0;
  std::uint64_t round = 0;
  int secondsLeft = 0;
  std::chrono::steady_clock::time_point roundStart{};
  // Bumped on every phase change: a timer that fired just before its cancel sees a stale value.
  std::uint64_t generation = 0;
  asio::steady_timer phaseTimer;
  asio::steady_timer tickTimer;
  asio::steady_timer resultTimer;
  // A side whose connection dropped mid-duel, held for its rejoin; -1: none. The
  // phase's clock stands still meanwhile, and holdTimer counts the hold down.
  int held = -1;
  int holdLeft = 0;  // seconds
  std::uint64_t holdGeneration = 0;
  asio::steady_timer holdTimer;
  std::shared_ptr<AimGate> gate;  // how the connections relay its aims and shots

  bool Open() const { return phase != Phase::Reporting; }
};

class GameService::Impl final : public ConnectionHandler {
 public:
  Impl(asio::io_context& io, StorageWorker& storage, GameConfig config, ContextPicker sockets)
      : io(io),
        sockets(std::move(sockets)),
        storage(storage),
        config(std::move(config)),
        strand(asio::make_strand(io)),
        acceptor(strand),
        acceptRetry(strand),
        rng(SeedFromOs()) {}

  ~Impl() override { Stop(); }

  bool Start(std::string& error) {
    boost::system::error_code ec;
    auto address = asio::ip::make_address(config.address, ec);
    if (ec) {
      error = "game.address " + config.address + ": " + ec.message();
      return false;
    }
    tcp::endpoint endpoint(address, config.port);
    acceptor.open(endpoint.protocol(), ec);
    if (!ec) acceptor.set_option(asio::socket_base::reuse_address(true), ec);
    if (!ec) acceptor.bind(endpoint, ec);
    if (!ec) acceptor.listen(asio::socket_base::max_listen_connections, ec);
    if (ec) {
      error = "game service on " + config.address + ":" + std::to_string(config.port) + ": " + ec.message();
      return false;
    }
    port = acceptor.local_endpoint(ec).port();
    asio::post(strand, [this] {
      Accept();
      CheckBans();
    });
    return true;
  }

  std::uint16_t Port() const { return port; }

  void Stop() {
    if (stopped) return;
    stopped = true;
    boost::system::error_code ignored;
    acceptor.close(ignored);
    acceptRetry.cancel();
    banTimer.cancel();
    auto open = connections;
    for (auto& [id, conn] : open) conn->Close(CloseReason::Shutdown);
    for (auto& [id, battle] : battles) {
      CancelTimers(*battle);
      battle->holdTimer.cancel();
    }
    metrics::Get().duelsRunning.Decrement(static_cast<double>(battles.size()));
    battles.clear();
    aliases.clear();
    queue.clear();
  }

  void Drain(std::function<void()> idle) {
    asio::post(strand, [this, idle = std::move(idle)]() mutable {
      if (stopped || draining) return;
      draining = true;
      onIdle = std::move(idle);
      boost::system::error_code ignored;
      acceptor.close(ignored);
      acceptRetry.cancel();
      for (auto& w : queue) {
        if (!StillWaiting(w)) continue;
        auto c = w.conn.lock();
        StopWaiting(*c);
        c->MatchTimer().cancel();
        c->Send(pr::Encode(pr::MatchReply{pr::kNoOpponent, 0, {}}));
      }
      queue.clear();
      QVS_LOG_INFO("draining: " << battles.size() << " duels running");
      CheckIdle();
    });
  }

  // ---- connections ----

  void OnMessage(Connection& conn, const pr::Json& message) override {
    const pr::Json* msg = &message;
    auto known = pr::MsgIdOf(*msg);
    if (!known) return Drop(conn, "unknown msgId " + std::to_string(*pr::MsgIdNumber(*msg)));
    if (conn.uid.empty()) {
      if (*known == pr::MsgId::RequestId) return OnRequestId(conn);
      if (*known == pr::MsgId::Login) return OnLogin(conn, *msg);
      return Drop(conn, "msgId " + std::to_string(static_cast<int>(*known)) + " before login");
    }
    // One identity per connection: whatever carries another UID (or none) is not this client's.
    auto uid = msg->find(pr::field::kUid);
    if (uid == msg->end() || !uid->is_string() || uid->get_ref<const std::string&>() != conn.uid)
      return Drop(conn, "UID is not the connection's own");
    switch (*known) {
      case pr::MsgId::Login: return OnLogin(conn, *msg);
      case pr::MsgId::RequestBattle: return OnRequestBattle(conn, *msg);
      case pr::MsgId::BattleReady: return OnReady(conn, *msg);
      case pr::MsgId::RoundStart: return OnRoundAck(conn, *msg);
      case pr::MsgId::Aiming:
      case pr::MsgId::Shot: return OnAim(conn, *msg);
      case pr::MsgId::BattleEnd: return OnBattleEnd(conn, *msg);
      case pr::MsgId::BestScore: return OnBestScore(conn, *msg);
      case pr::MsgId::PkEnd: return OnPkEnd(conn, *msg);
      case pr::MsgId::Rejoin: return OnRejoin(conn, *msg);
      default: return Drop(conn, "msgId " + std::to_string(static_cast<int>(*known)) + " is the server's");
    }
  }

  void OnClosed(Connection& conn, CloseReason reason) override {
    auto self = conn.shared_from_this();  // keep it alive while it is taken apart
    connections.erase(conn.Id());
    if (auto it = perAddress.find(conn.Address()); it != perAddress.end() && --it->second <= 0) {
      perAddress.erase(it);
      if (auto b = identityBuckets.find(conn.Address()); b != identityBuckets.end() && b->second.Full())
        identityBuckets.erase(b);
    }
    if (reason != CloseReason::PeerClosed && reason != CloseReason::Shutdown)
      QVS_LOG_LIMITED(Info, "connection #" << conn.Id() << " from " << conn.Address() << " closed: "
                                           << CloseReasonName(reason));
    else
      QVS_LOG_DEBUG("connection #" << conn.Id() << " closed: " << CloseReasonName(reason));
    StopWaiting(conn);
    metrics::Get().tcpConnections.Decrement();
    metrics::Count(metrics::Get().connectionsClosed, CloseReasonName(reason));
    auto battle = std::move(conn.battle);
    if (!battle || stopped) return;
    int s = SideOf(*battle, conn);
    if (s < 0) return;
    Side& side = battle->sides[s];
    side.dropped = reason == CloseReason::PeerClosed && !side.sentEnd;
    if (side.dropped && MayHold(*battle)) return Hold(battle, s);
    Leave(*battle, s);
    if (battle->Open()) EndOpenDuel(battle, s);
    TryDecide(battle);
    // Both gone: the one held has no one to come back to.
    if (battle->held == 1 - s) EndHold(battle);
  }

 private:
  static std::uint64_t SeedFromOs() {
    std::uint64_t seed = 0;
    if (!OsRandom(&seed, sizeof seed)) seed = std::random_device{}();
    return seed;
  }

  void Accept() {
    if (stopped) return;
    // Each socket lives on one loop: its lines are framed and parsed in parallel with other loops'.
    acceptor.async_accept(sockets ? sockets() : io, [this](const boost::system::error_code& ec, tcp::socket socket) {
      if (stopped) return;
      if (ec) {
        if (ec == asio::error::operation_aborted) return;
        // Out of descriptors and the like: back off rather than spin.
        QVS_LOG_LIMITED(Warning, "accept: " << ec.message());
        acceptRetry.expires_after(std::chrono::milliseconds(100));
        acceptRetry.async_wait([this](const boost::system::error_code& wec) {
          if (!wec) Accept();
        });
        return;
      }
      OnAccepted(std::move(socket));
      Accept();
    });
  }

  void OnAccepted(tcp::socket socket) {
    boost::system::error_code ec;
    auto remote = socket.remote_endpoint(ec);
    if (ec) return;
    std::string address = remote.address().to_string();
    if (!Admit(address)) return;  // the socket closes as it goes out of scope
    Open(std::make_shared<TcpConnection>(std::move(socket), strand, *this, config, ++lastConnectionId, address));
  }

 public:
  // The web side's thread: the upgrade crosses to the game strand for the caps.
  void AdoptWebSocket(tcp::socket socket, UpgradeRequest request, std::string address) {
    asio::post(strand, [this, socket = std::move(socket), request = std::move(request),
                        address = std::move(address)]() mutable {
      if (stopped) return;
      // A draining server takes no new connections, by either transport.
      if (draining || !Admit(address)) return RefuseUpgrade(std::move(socket), request.version());
      Open(std::make_shared<WebSocketConnection>(std::move(socket), std::move(request), strand, *this, config,
                                                 ++lastConnectionId, address));
    });
  }

 private:
  // Both transports share the caps: a browser counts against its address like any client.
  bool Admit(const std::string& address) {
    int& count = perAddress[address];
    if (connections.size() >= config.maxConnections || count >= config.maxConnectionsPerAddress) {
      if (count == 0) perAddress.erase(address);
      QVS_LOG_LIMITED(Warning, "refused a connection from " << address << ": too many connections");
      return false;
    }
    ++count;
    return true;
  }

  void Open(std::shared_ptr<Connection> conn) {
    connections.emplace(conn->Id(), conn);
    metrics::Get().tcpConnections.Increment();
    conn->LoginTimer().expires_after(config.loginTimeout);
    conn->LoginTimer().async_wait([weak = std::weak_ptr<Connection>(conn)](const boost::system::error_code& wec) {
      auto c = weak.lock();
      if (!wec && c && c->IsOpen() && c->uid.empty()) c->Close(CloseReason::LoginTimeout);
    });
    conn->Start();
  }

  /// Closes `conn` once it has sent nothing for the idle time-out; checked when due, not per line.
  void ArmIdle(const std::shared_ptr<Connection>& conn, Millis after) {
    conn->IdleTimer().expires_after(after);
    conn->IdleTimer().async_wait([this, weak = std::weak_ptr<Connection>(conn)](const boost::system::error_code& ec) {
      auto c = weak.lock();
      if (ec || stopped || !c || !c->IsOpen()) return;
      auto quiet = c->SinceLastRead();
      if (quiet >= config.idleTimeout) return c->Close(CloseReason::Idle);
      ArmIdle(c, std::chrono::ceil<Millis>(config.idleTimeout - quiet));
    });
  }

  void Drop(Connection& conn, const std::string& why) {
    metrics::Count(metrics::Get().linesDropped, metrics::DropReason(why));
    QVS_LOG_LIMITED(Warning, "connection #" << conn.Id() << " from " << conn.Address() << ": dropped a message: "
                                            << why);
  }

  // ---- bans ----

  // An operator's ban (quivra-server admin ban) lands in the database from another
  // process; every few seconds the service looks, and shows the banned the door.
  void CheckBans() {
    if (stopped) return;
    storage.Submit([](Storage& s) { return s.BannedKeys(); }, strand,
                   [this](std::optional<std::vector<std::string>> keys) {
                     if (stopped) return;
                     if (keys) ApplyBans(std::unordered_set<std::string>(keys->begin(), keys->end()));
                     banTimer.expires_after(config.banCheck);
                     banTimer.async_wait([this](const boost::system::error_code& ec) {
                       if (!ec) CheckBans();
                     });
                   });
  }

  void ApplyBans(std::unordered_set<std::string> keys) {
    if (keys == banned) return;
    banned = std::move(keys);
    if (banned.empty()) return;
    std::vector<std::shared_ptr<Connection>> out;
    for (auto& [id, conn] : connections)
      if (!conn->uid.empty() && banned.contains(UidHash(conn->uid))) out.push_back(conn);
    for (auto& conn : out) {
      QVS_LOG_INFO("banned: " << UidTag(conn->uid) << " on connection #" << conn->Id() << " is closed");
      conn->Close(CloseReason::Refused);  // its duel, if any, ends for the other side
    }
  }

  bool IsBanned(const std::string& uid) const { return !banned.empty() && banned.contains(UidHash(uid)); }

  // ---- identities ----

  RateBucket& IdentityBucket(const std::string& address) {
    if (identityBuckets.size() > 10000) {
      for (auto it = identityBuckets.begin(); it != identityBuckets.end();)
        it = it->second.Full() ? identityBuckets.erase(it) : std::next(it);
    }
    double perMinute = config.newIdentitiesPerMinute;
    return identityBuckets.try_emplace(address, perMinute, perMinute / 60.0).first->second;
  }

  void OnRequestId(Connection& conn) {
    if (conn.loginPending) return Drop(conn, "request id while a login is pending");
    if (!IdentityBucket(conn.Address()).Take()) {
      metrics::Count(metrics::Get().identitiesRefused, "rate_limited");
      QVS_LOG_LIMITED(Warning, "refused a new identity to " << conn.Address() << ": too many this minute");
      return conn.Close(CloseReason::Refused);
    }
    auto uid = NewUid();
    if (!uid) {
      metrics::Count(metrics::Get().identitiesRefused, "random_source");
      QVS_LOG_ERROR("the system's random source failed; no identity handed out");
      return conn.Close(CloseReason::Refused);
    }
    conn.loginPending = true;
    storage.Submit([uid = *uid](Storage& s) { return s.CreateIdentity(uid); }, strand,
                   [this, weak = Weak(conn)](std::optional<Identity> identity) {
                     auto c = weak.lock();
                     if (stopped || !c || !c->IsOpen()) return;
                     c->loginPending = false;
                     if (!identity) {
                       metrics::Count(metrics::Get().identitiesRefused, "storage");
                       return c->Close(CloseReason::Refused);
                     }
                     metrics::Get().identitiesCreated.Increment();
                     QVS_LOG_INFO("new identity " << UidTag(identity->uid) << " for connection #" << c->Id());
                     c->Send(pr::Encode(pr::IdReply{identity->uid}));
                   },
                   StorageWorker::Lane::Login);
  }

  void OnLogin(Connection& conn, const pr::Json& msg) {
    auto login = pr::ParseLoginRequest(msg);
    if (!login) return Drop(conn, "malformed login");
    if (conn.loginPending) return Drop(conn, "login while a login is pending");
    // Only an opponent has seen an alias: whoever logs in with one is trying to pass as someone else.
    if (aliases.contains(login->uid)) {
      QVS_LOG_LIMITED(Warning, "connection #" << conn.Id() << " from " << conn.Address()
                                              << ": login with a battle alias; closed");
      return conn.Close(CloseReason::Refused);
    }
    if (!conn.uid.empty()) {
      conn.Send(pr::Encode(pr::LoginReply{conn.uid, conn.nickname}));
      return;
    }
    auto fresh = NewUid();
    if (!fresh) {
      metrics::Count(metrics::Get().loginsRefused, "random_source");
      QVS_LOG_ERROR("the system's random source failed; login refused");
      return conn.Close(CloseReason::Refused);
    }
    // The token is taken now, before storage is asked, so logins in flight together
    // cannot all spend the same one; a known identity costs nothing and gives it back.
    bool mayCreate = IdentityBucket(conn.Address()).Take();
    conn.loginPending = true;
    storage.Submit(
        [uid = login->uid, fresh = *fresh, mayCreate](Storage& s) {
          LoginOutcome out;
          if (!uid.empty()) out.identity = s.FindIdentity(uid);
          // A banned player is refused, not handed a fresh identity to play on with.
          if (out.identity && s.IsBanned(uid)) {
            out.identity.reset();
            out.banned = true;
            return out;
          }
          if (!out.identity && mayCreate) {
            out.identity = s.CreateIdentity(fresh);
            out.created = true;
          }
          return out;
        },
        strand,
        [this, weak = Weak(conn), address = conn.Address(), mayCreate](std::optional<LoginOutcome> outcome) {
          if (stopped) return;
          if (mayCreate && !(outcome && outcome->created)) IdentityBucket(address).Refund();
          auto c = weak.lock();
          if (!c || !c->IsOpen()) return;
          c->loginPending = false;
          if (!outcome) {
            metrics::Count(metrics::Get().loginsRefused, "storage");
            return c->Close(CloseReason::Refused);
          }
          if (outcome->banned) {
            metrics::Count(metrics::Get().loginsRefused, "banned");
            QVS_LOG_LIMITED(Info, "refused a banned identity on connection #" << c->Id());
            return c->Close(CloseReason::Refused);
          }
          if (!outcome->identity) {
            metrics::Count(metrics::Get().loginsRefused, "unknown_identity");
            metrics::Count(metrics::Get().identitiesRefused, "rate_limited");
            QVS_LOG_LIMITED(Warning, "refused a new identity to " << c->Address() << ": too many this minute");
            return c->Close(CloseReason::Refused);
          }
          if (outcome->created) metrics::Get().identitiesCreated.Increment();
          metrics::Get().logins.Increment();
          c->uid = outcome->identity->uid;
          c->nickname = outcome->identity->nickname;
          c->storedBest = outcome->identity->bestScore;
          c->loginAt = std::chrono::steady_clock::now();
          c->LoginTimer().cancel();
          c->EnableKeepAlive();
          ArmIdle(c, config.idleTimeout);
          QVS_LOG_INFO("login " << UidTag(c->uid) << (outcome->created ? " (unknown id: a new identity)" : "")
                                << " on connection #" << c->Id());
          c->Send(pr::Encode(pr::LoginReply{c->uid, c->nickname}));
        },
        StorageWorker::Lane::Login);
  }

  void OnBestScore(Connection& conn, const pr::Json& msg) {
    auto post = pr::ParseBestScoreRequest(msg);
    if (!post) return Drop(conn, "malformed best score");
    if (post->score < 0 || post->score > config.maxScore) return Drop(conn, "best score out of range");
    // A best already on record may be posted again; a higher one must fit the play
    // time since this connection logged in (the game logs in as a run starts).
    auto played = std::chrono::duration_cast<Millis>(std::chrono::steady_clock::now() - conn.loginAt);
    std::int64_t ceiling = EndlessScoreCeiling(played);
    if (post->score > conn.storedBest && post->score > ceiling) {
      QVS_LOG_LIMITED(Warning, "refused best score " << post->score << " from " << UidTag(conn.uid) << " on connection #"
                                                     << conn.Id() << ": at most " << ceiling << " in "
                                                     << played.count() / 1000 << " s of play");
      return conn.Send(pr::Encode(pr::BestScoreReply{1}));
    }
    // 1 tells the client the score was not kept: too many posts, or storage failed.
    if (!conn.scorePosts.Take()) {
      QVS_LOG_LIMITED(Warning, "connection #" << conn.Id() << " from " << conn.Address()
                                              << ": best scores faster than the cap; refused one");
      return conn.Send(pr::Encode(pr::BestScoreReply{1}));
    }
    storage.PostBestScore(conn.uid, post->score, strand,
                          [this, weak = Weak(conn), score = post->score](bool durable) {
                            auto c = weak.lock();
                            if (stopped || !c || !c->IsOpen()) return;
                            if (durable) c->storedBest = std::max(c->storedBest, score);
                            // 0 only once a best at least this high is on disk.
                            c->Send(pr::Encode(pr::BestScoreReply{durable ? 0 : 1}));
                          });
  }

  /// The most an endless run can score in `played`: one kill at most every
  /// endlessMinKill, each worth at most endlessMaxScorePerKill, and one kill more
  /// for the time between the run's start and its login.
  std::int64_t EndlessScoreCeiling(Millis played) const {
    std::int64_t kills = std::max<std::int64_t>(0, played.count()) / config.endlessMinKill.count() + 1;
    return kills * config.endlessMaxScorePerKill;
  }

  // ---- matchmaking ----

  struct Waiting {
    std::weak_ptr<Connection> conn;
    pr::BattleRequest request;
    std::uint64_t ticket = 0;
  };

  bool StillWaiting(const Waiting& w) {
    auto c = w.conn.lock();
    return c && c->IsOpen() && c->queued && c->queueTicket == w.ticket;
  }

  void OnRequestBattle(Connection& conn, const pr::Json& msg) {
    auto request = pr::ParseBattleRequest(msg);
    if (!request) return Drop(conn, "malformed battle request");
    if (conn.queued || conn.battle) return Drop(conn, "battle request while queued or in a battle");
    if (draining) return conn.Send(pr::Encode(pr::MatchReply{pr::kNoOpponent, 0, {}}));
    // The opponent's game places the fighter it is sent: one it has no row for never stands.
    if (!std::ranges::count(config.heroIds, request->heroId) || !std::ranges::count(config.weaponIds, request->weapon)) {
      Drop(conn, "battle request with a hero or arrow id out of range");
      return conn.Send(pr::Encode(pr::MatchReply{pr::kNoOpponent, 0, {}}));
    }
    request->lx = Clamp(request->lx, kLeftXMin, kLeftXMax);
    request->rx = Clamp(request->rx, kRightXMin, kRightXMax);
    request->ly = Clamp(request->ly, kYMin, kYMax);
    request->ry = Clamp(request->ry, kYMin, kYMax);

    // First come, first paired; never a UID against itself.
    for (auto it = queue.begin(); it != queue.end();) {
      if (!StillWaiting(*it)) {
        it = queue.erase(it);
        continue;
      }
      auto other = it->conn.lock();
      if (other->uid == conn.uid) {
        ++it;
        continue;
      }
      Waiting first = std::move(*it);
      queue.erase(it);
      StartBattle(other, first.request, conn.shared_from_this(), *request);
      return;
    }
    conn.queued = true;
    metrics::Get().playersWaiting.Increment();
    conn.queueTicket = ++lastTicket;
    queue.push_back({Weak(conn), *request, conn.queueTicket});
    conn.MatchTimer().expires_after(config.matchWait);
    conn.MatchTimer().async_wait([this, weak = Weak(conn), ticket = conn.queueTicket](const boost::system::error_code& ec) {
      auto c = weak.lock();
      if (ec || stopped || !c || !c->IsOpen() || !c->queued || c->queueTicket != ticket) return;
      StopWaiting(*c);
      std::erase_if(queue, [&](const Waiting& w) { return w.ticket == ticket; });
      c->Send(pr::Encode(pr::MatchReply{pr::kNoOpponent, 0, {}}));
    });
  }

  std::int64_t NewBattleId() {
    std::uniform_int_distribution<std::int64_t> pick(1, 2147483647);
    std::int64_t id = pick(rng);
    while (battles.contains(id)) id = pick(rng);
    return id;
  }

  void StartBattle(const std::shared_ptr<Connection>& left, const pr::BattleRequest& leftRequest,
                   const std::shared_ptr<Connection>& right, const pr::BattleRequest& rightRequest) {
    for (auto* c : {left.get(), right.get()}) {
      StopWaiting(*c);
      c->MatchTimer().cancel();
    }
    auto leftAlias = NewUid(), rightAlias = NewUid();
    if (!leftAlias || !rightAlias) {
      QVS_LOG_ERROR("the system's random source failed; no battle started");
      for (auto* c : {left.get(), right.get()}) c->Send(pr::Encode(pr::MatchReply{pr::kNoOpponent, 0, {}}));
      return;
    }
    auto battle = std::make_shared<Battle>(strand);
    battle->id = NewBattleId();
    battles.emplace(battle->id, battle);
    metrics::Get().matchesMade.Increment();
    metrics::Get().duelsRunning.Increment();
    left->battle = battle;
    right->battle = battle;
    battle->sides[0].conn = left;
    battle->sides[0].uid = left->uid;
    battle->sides[0].alias = *leftAlias;
    battle->sides[1].conn = right;
    battle->sides[1].uid = right->uid;
    battle->sides[1].alias = *rightAlias;
    for (const auto& side : battle->sides) aliases.insert(side.alias);
    battle->gate = std::make_shared<AimGate>();
    battle->gate->battleId = battle->id;
    battle->gate->maxKept = config.rejoinMaxLines;
    for (int s = 0; s < 2; ++s) {
      battle->gate->uids[s] = battle->sides[s].uid;
      battle->gate->sides[s] = battle->sides[s].conn;
      battle->sides[s].conn->UseGate(battle->gate, s);
    }
    Colocate(*left, *right);
    QVS_LOG_INFO("battle " << battle->id << ": " << UidTag(left->uid) << " (left) against " << UidTag(right->uid));
    for (int to = 0; to < 2; ++to) {
      pr::MatchReply reply{pr::kMatched, battle->id, {}};
      reply.heros.push_back({NameFor(*battle, to, 0), left->nickname, leftRequest.heroId, leftRequest.weapon,
                             leftRequest.lx, leftRequest.ly});
      reply.heros.push_back({NameFor(*battle, to, 1), right->nickname, rightRequest.heroId, rightRequest.weapon,
                             rightRequest.rx, rightRequest.ry});
      battle->sides[to].conn->Send(pr::Encode(reply));
    }
    ArmPhase(battle, config.readyTimeout, &Impl::OnReadyTimeout);
  }

  /// Puts a duel's two sides on one loop, so an aim is written to the opponent by the
  /// handler that read it. `second` moves if its transport can, else `first`.
  static void Colocate(Connection& first, Connection& second) {
    if (&first.Loop() == &second.Loop()) return;
    if (!second.MoveTo(first.Loop())) first.MoveTo(second.Loop());
  }

  void StopWaiting(Connection& conn) {
    if (conn.queued) metrics::Get().playersWaiting.Decrement();
    conn.queued = false;
  }

  void CheckIdle() {
    if (!draining || !onIdle) return;
    // A duel whose both sides have gone waits only for a report over a fresh
    // connection, which a draining server no longer accepts.
    for (const auto& [id, battle] : battles)
      if (!battle->sides[0].left || !battle->sides[1].left) return;
    auto idle = std::move(onIdle);
    onIdle = nullptr;
    idle();
  }

  // ---- battles ----

  static std::weak_ptr<Connection> Weak(Connection& conn) { return conn.shared_from_this(); }

  static int SideOf(const Battle& battle, const Connection& conn) {
    for (int s = 0; s < 2; ++s)
      if (battle.sides[s].conn.get() == &conn) return s;
    return -1;
  }

  /// How side `to` is told of side `of`: its own UID, or the other's alias.
  static const std::string& NameFor(const Battle& battle, int to, int of) {
    return to == of ? battle.sides[of].uid : battle.sides[of].alias;
  }

  static void Broadcast(Battle& battle, const std::string& text) {
    for (auto& side : battle.sides)
      if (side.conn && !side.left) side.conn->Send(text);
  }

  /// No more aims or shots are relayed in this battle.
  static void CloseGate(Battle& battle) {
    std::lock_guard lock(battle.gate->mutex);
    battle.gate->open = -1;
  }

  static void CancelTimers(Battle& battle) {
    ++battle.generation;
    battle.phaseTimer.cancel();
    battle.tickTimer.cancel();
    battle.resultTimer.cancel();
  }

  void ArmPhase(const std::shared_ptr<Battle>& battle, Millis after, void (Impl::*step)(const std::shared_ptr<Battle>&)) {
    battle->phaseTimer.expires_after(after);
    battle->phaseTimer.async_wait([this, battle, step, generation = battle->generation](const boost::system::error_code& ec) {
      if (ec || stopped || battle->generation != generation) return;
      (this->*step)(battle);
    });
  }

  /// The battle as it is reached from a client's message naming `battleId`.
  std::shared_ptr<Battle> BattleOf(Connection& conn, std::int64_t battleId, const char* what) {
    if (!conn.battle || conn.battle->id != battleId) {
      Drop(conn, std::string(what) + " for a battle that is not the connection's");
      return nullptr;
    }
    return conn.battle;
  }

  void OnReady(Connection& conn, const pr::Json& msg) {
    auto ready = pr::ParseReadyRequest(msg);
    if (!ready) return Drop(conn, "malformed ready");
    auto battle = BattleOf(conn, ready->battleId, "ready");
    if (!battle || battle->phase != Phase::WaitingReady) return;
    battle->sides[SideOf(*battle, conn)].ready = true;
    if (!battle->sides[0].ready || !battle->sides[1].ready) return;
    battle->started = true;
    Broadcast(*battle, pr::Encode(pr::ReadyReply{}));
    StartRound(battle, 0);
  }

  void OnReadyTimeout(const std::shared_ptr<Battle>& battle) {
    QVS_LOG_INFO("battle " << battle->id << ": a side was not ready in time");
    for (auto& side : battle->sides) SendEnd(side);
    Decide(battle, -1, "not_ready");
  }

  void StartRound(const std::shared_ptr<Battle>& battle, int turn) {
    CancelTimers(*battle);
    battle->phase = Phase::Round;
    battle->turn = turn;
    battle->secondsLeft = config.roundSeconds;
    battle->roundStart = std::chrono::steady_clock::now();
    std::string starts[2] = {pr::Encode(pr::RoundStart{pr::kRoundStarted, NameFor(*battle, 0, turn)}),
                             pr::Encode(pr::RoundStart{pr::kRoundStarted, NameFor(*battle, 1, turn)})};
    std::string timer = pr::Encode(pr::RoundTimer{battle->secondsLeft});
    {
      // Under the gate's lock: the last round's relayed aims reach the clients before this start.
      std::lock_guard lock(battle->gate->mutex);
      battle->gate->open = turn;
      battle->gate->shot = false;
      battle->gate->round = ++battle->round;
      for (int s = 0; s < 2; ++s)
        if (Side& side = battle->sides[s]; side.conn && !side.left) side.conn->Send(starts[s]);
      Broadcast(*battle, timer);
    }
    ArmTick(battle);
  }

  void ArmTick(const std::shared_ptr<Battle>& battle) {
    // Ticks keep to the round's start, so the count does not drift.
    int elapsed = config.roundSeconds - battle->secondsLeft + 1;
    battle->tickTimer.expires_at(battle->roundStart + std::chrono::seconds(elapsed));
    battle->tickTimer.async_wait([this, battle, generation = battle->generation](const boost::system::error_code& ec) {
      if (ec || stopped || battle->generation != generation) return;
      OnTick(battle);
    });
  }

  void OnTick(const std::shared_ptr<Battle>& battle) {
    --battle->secondsLeft;
    std::string timer = pr::Encode(pr::RoundTimer{battle->secondsLeft});
    {
      std::lock_guard lock(battle->gate->mutex);
      if (battle->gate->shot) return;  // its notice is on the way and ends the round's clock
      Broadcast(*battle, timer);
    }
    if (battle->secondsLeft > 0) return ArmTick(battle);
    // Time is up; a shot already loosed on the shooter's screen may still be on its way.
    ++battle->generation;
    battle->phase = Phase::Grace;
    ArmPhase(battle, config.lateShotGrace, &Impl::NextRound);
  }

  void NextRound(const std::shared_ptr<Battle>& battle) {
    if (battle->phase == Phase::Grace) {
      // A shot relayed just before the grace ran out gets its landing time once its notice arrives.
      std::lock_guard lock(battle->gate->mutex);
      if (battle->gate->shot) return;
      battle->gate->open = -1;
    }
    StartRound(battle, 1 - battle->turn);
  }

  void OnRoundAck(Connection& conn, const pr::Json& msg) {
    auto ack = pr::ParseRoundAck(msg);
    if (!ack) return Drop(conn, "malformed round acknowledgement");
    BattleOf(conn, ack->battleId, "round acknowledgement");
  }

  // A battle's aims and shots are checked and relayed on the connections' strands
  // (Connection::RelayAim); one reaches the game strand only when its connection
  // has no gate to go through, so it is dropped here.
  void OnAim(Connection& conn, const pr::Json& msg) {
    auto aim = pr::ParseAimRequest(msg);
    if (!aim) return Drop(conn, "malformed aim or shot");
    if (BattleOf(conn, aim->battleId, "aim or shot")) Drop(conn, "aim or shot out of turn");
  }

  void OnShot(Connection& conn, const AimGate* gate, std::uint64_t round) override {
    auto battle = conn.battle;
    if (stopped || !battle || battle->gate.get() != gate || battle->round != round ||
        (battle->phase != Phase::Round && battle->phase != Phase::Grace))
      return;
    CancelTimers(*battle);
    battle->phase = Phase::Landing;
    // While the opponent is held the landing waits too; its rejoin starts the clock.
    if (battle->held < 0) ArmPhase(battle, config.shotLanding, &Impl::NextRound);
  }

  // ---- a dropped side's hold and rejoin ----

  bool MayHold(const Battle& battle) const {
    return config.rejoinSeconds > 0 && battle.started && battle.held < 0 && !battle.decided &&
           (battle.phase == Phase::Round || battle.phase == Phase::Grace || battle.phase == Phase::Landing);
  }

  /// Side `s`'s connection dropped mid-duel: its clock stops and the other side is
  /// told, every second, how long the duel waits for it.
  void Hold(const std::shared_ptr<Battle>& battle, int s) {
    Side& side = battle->sides[s];
    side.dropped = false;  // not yet: it may come back
    {
      std::lock_guard lock(battle->gate->mutex);
      battle->gate->sides[s].reset();
      battle->gate->held[s] = true;
      battle->gate->kept[s].clear();
      battle->gate->overflowed[s] = false;
    }
    side.conn.reset();
    CancelTimers(*battle);
    battle->held = s;
    battle->holdLeft = config.rejoinSeconds;
    QVS_LOG_INFO("battle " << battle->id << ": " << UidTag(side.uid) << " dropped; held " << config.rejoinSeconds
                           << " s for a rejoin");
    HoldTick(battle, ++battle->holdGeneration);
  }

  void HoldTick(const std::shared_ptr<Battle>& battle, std::uint64_t generation) {
    if (battle->held < 0 || battle->holdGeneration != generation) return;
    bool overflowed;
    {
      std::lock_guard lock(battle->gate->mutex);
      overflowed = battle->gate->overflowed[battle->held];
    }
    if (battle->holdLeft <= 0 || overflowed) return EndHold(battle);
    if (Side& other = battle->sides[1 - battle->held]; other.conn && !other.left)
      other.conn->Send(pr::Encode(pr::OpponentAway{battle->holdLeft}));
    --battle->holdLeft;
    battle->holdTimer.expires_after(std::chrono::seconds(1));
    battle->holdTimer.async_wait([this, battle, generation](const boost::system::error_code& ec) {
      if (!ec && !stopped) HoldTick(battle, generation);
    });
  }

  /// Takes the held side out of the hold: what was kept for it, in order.
  std::vector<std::string> Release(Battle& battle) {
    int s = std::exchange(battle.held, -1);
    ++battle.holdGeneration;
    battle.holdTimer.cancel();
    std::lock_guard lock(battle.gate->mutex);
    battle.gate->held[s] = false;
    battle.gate->overflowed[s] = false;
    return std::exchange(battle.gate->kept[s], {});
  }

  /// The hold ran out (or cannot go on): the side left as a dropped connection always did.
  void EndHold(const std::shared_ptr<Battle>& battle) {
    int s = battle->held;
    Release(*battle);
    QVS_LOG_INFO("battle " << battle->id << ": " << UidTag(battle->sides[s].uid) << " did not rejoin");
    battle->sides[s].dropped = true;
    Leave(*battle, s);
    if (battle->Open() && !battle->sides[1 - s].left) EndOpenDuel(battle, s);
    TryDecide(battle);
  }

  void OnRejoin(Connection& conn, const pr::Json& msg) {
    auto rejoin = pr::ParseRejoinRequest(msg);
    if (!rejoin) return Drop(conn, "malformed rejoin");
    auto refuse = [&](const char* why) {
      QVS_LOG_LIMITED(Info, "connection #" << conn.Id() << " from " << conn.Address() << ": rejoin of battle "
                                           << rejoin->battleId << " by " << UidTag(conn.uid) << " refused: " << why);
      conn.Send(pr::Encode(pr::RejoinReply{pr::kRejoinRefused}));
    };
    if (conn.battle || conn.queued) return refuse("already queued or in a battle");
    auto it = battles.find(rejoin->battleId);
    if (it == battles.end() || it->second->decided) return refuse("no such running battle");
    auto battle = it->second;
    int s = battle->held;
    // Only the held side's own UID: the opponent knows only its alias, which never logs in.
    if (s < 0 || battle->sides[s].uid != conn.uid) return refuse("no side of this UID is held");
    bool overflowed;
    {
      std::lock_guard lock(battle->gate->mutex);
      overflowed = battle->gate->overflowed[s];
    }
    if (overflowed) {
      refuse("too much missed to replay");
      return EndHold(battle);
    }

    auto self = conn.shared_from_this();
    auto kept = Release(*battle);
    Side& side = battle->sides[s];
    side.conn = self;
    conn.battle = battle;
    conn.Send(pr::Encode(pr::RejoinReply{pr::kRejoined}));
    {
      // Under the gate's lock: relays from the other side queue only after the replay.
      std::lock_guard lock(battle->gate->mutex);
      for (auto& line : kept) conn.Send(std::move(line));
      battle->gate->sides[s] = self;
    }
    conn.UseGate(battle->gate, s);
    if (Side& other = battle->sides[1 - s]; other.conn && !other.left) Colocate(*other.conn, conn);
    QVS_LOG_INFO("battle " << battle->id << ": " << UidTag(side.uid) << " rejoined on connection #" << conn.Id()
                           << " (" << kept.size() << " lines replayed)");
    if (Side& other = battle->sides[1 - s]; other.conn && !other.left)
      other.conn->Send(pr::Encode(pr::OpponentBack{}));
    Resume(battle);
  }

  /// Starts the phase's clock again where the hold stopped it.
  void Resume(const std::shared_ptr<Battle>& battle) {
    switch (battle->phase) {
      case Phase::Round:
        battle->roundStart =
            std::chrono::steady_clock::now() - std::chrono::seconds(config.roundSeconds - battle->secondsLeft);
        Broadcast(*battle, pr::Encode(pr::RoundTimer{battle->secondsLeft}));
        return ArmTick(battle);
      case Phase::Grace: return ArmPhase(battle, config.lateShotGrace, &Impl::NextRound);
      case Phase::Landing: return ArmPhase(battle, config.shotLanding, &Impl::NextRound);
      case Phase::Reporting: return EnterReporting(battle, config.resultGrace);
      case Phase::WaitingReady: return;
    }
  }

  // ---- the end of a duel ----

  void OnPkEnd(Connection& conn, const pr::Json& msg) {
    auto result = pr::ParsePkEndRequest(msg);
    if (!result) return Drop(conn, "malformed duel result");
    if (result->pk != pr::kPkWon && result->pk != pr::kPkLost) return Drop(conn, "duel result neither won nor lost");
    conn.Send(pr::Encode(pr::PkEndReply{}));
    auto battle = conn.battle;
    if (!battle) {
      // An offline duel, or one whose opponent walked out: the 8 that follows names its battle.
      conn.unmatchedReport = result->pk;
      QVS_LOG_INFO("duel result from " << UidTag(conn.uid) << " without a battle on its connection");
      return;
    }
    Side& side = battle->sides[SideOf(*battle, conn)];
    if (side.report == 0) side.report = result->pk;
    if (battle->Open()) EnterReporting(battle, config.resultGrace);
    TryDecide(battle);
  }

  void OnBattleEnd(Connection& conn, const pr::Json& msg) {
    auto end = pr::ParseBattleEndRequest(msg);
    if (!end) return Drop(conn, "malformed battle end");
    conn.Send(pr::Encode(pr::BattleEndReply{}));
    auto battle = conn.battle;
    int report = std::exchange(conn.unmatchedReport, 0);
    if (!battle && report && end->battleId != 0) return AcceptLateReport(conn, end->battleId, report);
    if (!battle || (end->battleId != 0 && end->battleId != battle->id)) return;
    int s = SideOf(*battle, conn);
    battle->sides[s].sentEnd = true;  // the reply above is an 8
    Leave(*battle, s);
    if (battle->Open()) EndOpenDuel(battle, s);
    TryDecide(battle);
    if (battle->held == 1 - s) EndHold(battle);
  }

  /// A report over a fresh connection: the game plays a duel its opponent walked
  /// out of to the end offline, then reconnects and sends its 11 and an 8 naming
  /// the battle. Only the side that stayed may report so.
  void AcceptLateReport(Connection& conn, std::int64_t battleId, int report) {
    auto it = battles.find(battleId);
    if (it == battles.end() || it->second->Open()) {
      QVS_LOG_INFO("duel result from " << UidTag(conn.uid) << " for no waiting battle (offline): not counted");
      metrics::Count(metrics::Get().resultsRefused, "no_battle");
      return;
    }
    auto battle = it->second;
    for (auto& side : battle->sides) {
      if (side.uid != conn.uid || side.dropped || side.report != 0) continue;
      QVS_LOG_INFO("battle " << battle->id << ": result from " << UidTag(conn.uid) << " over a fresh connection");
      side.report = report;
      return TryDecide(battle);
    }
  }

  void EnterReporting(const std::shared_ptr<Battle>& battle, Millis wait) {
    CancelTimers(*battle);
    CloseGate(*battle);
    battle->phase = Phase::Reporting;
    battle->resultTimer.expires_after(wait);
    battle->resultTimer.async_wait([this, battle](const boost::system::error_code& ec) {
      // A held side reports once it is back, or counts as dropped when its hold runs out.
      if (ec || stopped || battle->decided || battle->held >= 0) return;
      // The other side had its time; tell whoever is still waiting that it is over.
      for (auto& side : battle->sides)
        if (side.report == 0) SendEnd(side);
      Decide(battle, -1, "result_timeout");
    });
  }

  /// Side `s` has gone while the duel was still running: the other side plays on
  /// offline. One that walked out may have been losing, so the survivor's report
  /// is awaited long enough for it to finish and reconnect.
  void EndOpenDuel(const std::shared_ptr<Battle>& battle, int s) {
    SendEnd(battle->sides[1 - s]);
    if (!battle->started) return Decide(battle, -1, "left_before_start");
    EnterReporting(battle, battle->sides[s].dropped ? config.survivorReportWait : config.resultGrace);
  }

  /// One side walked out of a started duel and the other has yet to report.
  static bool AwaitsSurvivor(const Battle& battle) {
    const Side& a = battle.sides[0];
    const Side& b = battle.sides[1];
    return battle.started && a.dropped != b.dropped && a.report == 0 && b.report == 0;
  }

  static void SendEnd(Side& side) {
    if (side.sentEnd || side.left || !side.conn) return;
    side.sentEnd = true;
    side.conn->Send(pr::Encode(pr::BattleEndReply{}));
  }

  static void Leave(Battle& battle, int s) {
    Side& side = battle.sides[s];
    side.left = true;
    {
      std::lock_guard lock(battle.gate->mutex);
      battle.gate->sides[s].reset();
    }
    if (side.conn) side.conn->UseGate(nullptr, -1);
    if (side.conn && side.conn->battle.get() == &battle) side.conn->battle.reset();
    side.conn.reset();
  }

  /// Counts the result once it can be trusted: both reports agree, or one side
  /// reported and the other went away on its own before the server ended its part.
  void TryDecide(const std::shared_ptr<Battle>& battle) {
    if (battle->decided) return;
    Side& a = battle->sides[0];
    Side& b = battle->sides[1];
    if (a.report && b.report) {
      if (a.report != b.report) return Decide(battle, a.report == pr::kPkWon ? 0 : 1, "decided");
      QVS_LOG_INFO("battle " << battle->id << ": the two results disagree; not counted");
      return Decide(battle, -1, "results_disagree");
    }
    if (a.report || b.report) {
      int r = a.report ? 0 : 1;
      Side& other = battle->sides[1 - r];
      if (other.dropped) return Decide(battle, battle->sides[r].report == pr::kPkWon ? r : 1 - r, "opponent_left");
      if (other.left) {
        QVS_LOG_INFO("battle " << battle->id << ": one result, and the other side was ended by the server; not counted");
        return Decide(battle, -1, "one_sided");
      }
      return;  // the other side may still report
    }
    if (!a.left || !b.left) return;
    if (!AwaitsSurvivor(*battle)) return Decide(battle, -1, "abandoned");
    CheckIdle();  // from now on it waits for a fresh connection only
  }

  /// `reason` labels the duel's end; for a result not counted, the refusal too.
  void Decide(const std::shared_ptr<Battle>& battle, int winner, const char* reason) {
    if (battle->decided) return;
    battle->decided = true;
    auto& m = metrics::Get();
    metrics::Count(m.duelsEnded, reason);
    bool reported = battle->sides[0].report || battle->sides[1].report;
    if ((winner < 0 || !battle->started) && reported) metrics::Count(m.resultsRefused, reason);
    CancelTimers(*battle);
    if (battle->held >= 0) Release(*battle);
    CloseGate(*battle);
    if (winner >= 0 && battle->started &&
        (IsBanned(battle->sides[0].uid) || IsBanned(battle->sides[1].uid))) {
      QVS_LOG_INFO("battle " << battle->id << ": a side is banned; not counted");
      metrics::Count(m.resultsRefused, "banned");
      winner = -1;
    }
    if (winner >= 0 && battle->started) {
      DuelRecord record{battle->id, battle->sides[winner].uid, battle->sides[1 - winner].uid, config.pairDuelsPerDay};
      bool shot;
      {
        std::lock_guard lock(battle->gate->mutex);
        shot = battle->gate->shotRelayed[winner];
      }
      QVS_LOG_INFO("battle " << battle->id << ": won by " << UidTag(record.winnerUid) << " against "
                             << UidTag(record.loserUid));
      // A win without a single shot is two agreeing reports, nothing more.
      if (!shot) {
        QVS_LOG_INFO("battle " << battle->id << ": the winner had no shot relayed; not counted");
        metrics::Count(m.resultsRefused, "no_shot");
      } else {
        // Never refused for a full queue: nobody could send it again.
        storage.Submit(
            [record](Storage& s) { return s.RecordDuel(record); }, strand,
            [id = record.battleId](std::optional<bool> counted) {
              auto& m = metrics::Get();
              if (!counted) {
                QVS_LOG_ERROR("battle " << id << ": its result could not be stored");
              } else if (!*counted) {
                QVS_LOG_INFO("battle " << id << ": the pair's duels today are counted already; not counted");
                metrics::Count(m.resultsRefused, "pair_limit");
              } else {
                m.resultsCounted.Increment();
              }
            },
            StorageWorker::Lane::Normal, StorageWorker::WhenFull::Queue);
      }
    }
    for (int s = 0; s < 2; ++s) Leave(*battle, s);
    for (const auto& side : battle->sides) aliases.erase(side.alias);
    if (battles.erase(battle->id)) m.duelsRunning.Decrement();
    CheckIdle();
  }

  asio::io_context& io;
  ContextPicker sockets;
  StorageWorker& storage;
  GameConfig config;
  Strand strand;
  tcp::acceptor acceptor;
  asio::steady_timer acceptRetry;
  asio::steady_timer banTimer{strand};
  std::unordered_set<std::string> banned;  // uid hashes, as last read
  std::uint16_t port = 0;
  bool stopped = false;
  bool draining = false;
  std::function<void()> onIdle;  // what Drain waits to run
  std::uint64_t lastConnectionId = 0;
  std::uint64_t lastTicket = 0;
  std::mt19937_64 rng;
  std::unordered_map<std::uint64_t, std::shared_ptr<Connection>> connections;
  std::unordered_map<std::string, int> perAddress;
  std::unordered_map<std::string, RateBucket> identityBuckets;
  std::deque<Waiting> queue;
  std::unordered_map<std::int64_t, std::shared_ptr<Battle>> battles;
  std::unordered_set<std::string> aliases;  // of the running battles
};

GameService::GameService(asio::io_context& io, StorageWorker& storage, GameConfig config, ContextPicker sockets)
    : impl(std::make_unique<Impl>(io, storage, std::move(config), std::move(sockets))) {}
GameService::~GameService() = default;
bool GameService::Start(std::string& error) { return impl->Start(error); }
std::uint16_t GameService::Port() const { return impl->Port(); }
void GameService::Stop() { impl->Stop(); }
void GameService::Drain(std::function<void()> idle) { impl->Drain(std::move(idle)); }
void GameService::AdoptWebSocket(tcp::socket socket, UpgradeRequest request, std::string address) {
  impl->AdoptWebSocket(std::move(socket), std::move(request), std::move(address));
}

}  // namespace qv::server
