#include "server/game/game_service.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>

#include <hiredis.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <deque>
#include <mutex>
#include <random>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "protocol/messages.h"
#include "server/cluster/cluster_bus.h"
#include "server/cluster/cluster_link.h"
#include "server/cluster/match_queue.h"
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
// A connection heard from this recently is alive: a rejoin does not take its seat.
constexpr auto kTakeOverQuiet = std::chrono::seconds(1);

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
    watchTimer.cancel();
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
    sharedWaiting.clear();
  }

  void Drain(std::function<void()> idle) {
    asio::post(strand, [this, idle = std::move(idle)]() mutable {
      if (stopped || draining) return;
      draining = true;
      onIdle = std::move(idle);
      boost::system::error_code ignored;
      acceptor.close(ignored);
      acceptRetry.cancel();
      auto refuse = [this](const Waiting& w, bool shared) {
        if (!StillWaiting(w)) return;
        auto c = w.conn.lock();
        StopWaiting(*c);
        c->MatchTimer().cancel();
        if (shared) WithdrawShared(*c, nullptr);
        c->Send(pr::Encode(pr::MatchReply{pr::kNoOpponent, 0, {}}));
      };
      for (auto& w : queue) refuse(w, false);
      queue.clear();
      for (auto& [ticket, w] : sharedWaiting) refuse(w, true);
      sharedWaiting.clear();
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
    if (reason != CloseReason::PeerClosed && reason != CloseReason::Shutdown && reason != CloseReason::Released)
      QVS_LOG_LIMITED(Info, "connection #" << conn.Id() << " from " << conn.Address() << " closed: "
                                           << CloseReasonName(reason));
    else
      QVS_LOG_DEBUG("connection #" << conn.Id() << " closed: " << CloseReasonName(reason));
    if (conn.queued && sharedWaiting.erase(conn.queueTicket)) WithdrawShared(conn, nullptr);
    StopWaiting(conn);
    if (bus) LeftCluster(conn, reason);
    metrics::GameConnections(TransportName(conn.Carrier())).Decrement();
    metrics::CountClosed(TransportName(conn.Carrier()), CloseReasonLabel(reason));
    auto battle = std::move(conn.battle);
    if (!battle || stopped) return;
    int s = SideOf(*battle, conn);
    if (s < 0) return;
    Side& side = battle->sides[s];
    side.dropped = (reason == CloseReason::PeerClosed || reason == CloseReason::Replaced) && !side.sentEnd;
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
    metrics::GameConnections(TransportName(conn->Carrier())).Increment();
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

  void RefuseNewIdentity(Connection& conn) {
    metrics::Count(metrics::Get().identitiesRefused, "rate_limited");
    QVS_LOG_LIMITED(Warning, "refused a new identity to " << conn.Address() << ": too many this minute");
    conn.Close(CloseReason::Refused);
  }

  void OnRequestId(Connection& conn) {
    if (conn.loginPending) return Drop(conn, "request id while a login is pending");
    if (!IdentityBucket(conn.Address()).Take()) return RefuseNewIdentity(conn);
    if (!Shared()) return CreateIdentity(conn);
    // Each instance's bucket alone would let an address farm identities once per instance.
    conn.loginPending = true;
    bus->Submit([this, weak = Weak(conn), key = SharedIdentityKey(conn.Address()),
                 cap = SharedIdentityCap()](redisContext* redis) {
      bool allowed = !redis || TakeSharedIdentity(redis, key, cap);
      asio::post(strand, [this, weak, allowed] {
        auto c = weak.lock();
        if (stopped || !c || !c->IsOpen()) return;
        c->loginPending = false;
        if (allowed) return CreateIdentity(*c);
        IdentityBucket(c->Address()).Refund();
        RefuseNewIdentity(*c);
      });
    });
  }

  void CreateIdentity(Connection& conn) {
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
    if (aliases.contains(login->uid)) return RefuseAlias(conn);
    if (!conn.uid.empty()) {
      conn.Send(pr::Encode(pr::LoginReply{conn.uid, conn.nickname}));
      return;
    }
    if (!Shared()) return LogIn(conn, *login, true, {});
    // An alias handed out on another instance is as much an alias here, and an unknown
    // UID's new identity counts against its address across the cluster.
    conn.loginPending = true;
    bus->Submit([this, weak = Weak(conn), login = *login, key = SharedIdentityKey(conn.Address()),
                 cap = SharedIdentityCap()](redisContext* redis) mutable {
      bool alias = false, token = true;  // with Redis away, this instance's bucket alone decides
      if (redis && !login.uid.empty()) {
        auto* r = static_cast<redisReply*>(redisCommand(redis, "EXISTS %s", AliasKey(login.uid).c_str()));
        alias = r && r->type == REDIS_REPLY_INTEGER && r->integer == 1;
        if (r) freeReplyObject(r);
      }
      if (redis && !alias) token = TakeSharedIdentity(redis, key, cap);
      asio::post(strand, [this, weak, login = std::move(login), alias, token,
                          key = redis && token ? key : std::string()] {
        if (!key.empty() && stopped) return GiveBackSharedIdentity(key);
        auto c = weak.lock();
        if (stopped) return;
        if (!c || !c->IsOpen()) return GiveBackSharedIdentity(key);
        c->loginPending = false;
        if (alias) return RefuseAlias(*c);
        LogIn(*c, login, token, key);
      });
    });
  }

  // A fixed window a minute, per address, shared by the instances; it lapses on its own.
  static std::string SharedIdentityKey(const std::string& address) {
    auto minute = std::chrono::duration_cast<std::chrono::minutes>(std::chrono::system_clock::now().time_since_epoch());
    return "quivra:newids:" + std::to_string(minute.count()) + ":" + address;
  }

  int SharedIdentityCap() const { return static_cast<int>(config.newIdentitiesPerMinute); }

  /// One more new identity for the key's address; false past the cap. The bus's thread.
  static bool TakeSharedIdentity(redisContext* redis, const std::string& key, int cap) {
    auto* r = static_cast<redisReply*>(redisCommand(redis, "INCR %s", key.c_str()));
    if (!r) return true;  // Redis lost on the way: the local bucket has decided already
    long long n = r->type == REDIS_REPLY_INTEGER ? r->integer : 0;
    freeReplyObject(r);
    if (n == 1)
      if (auto* e = static_cast<redisReply*>(redisCommand(redis, "EXPIRE %s 120", key.c_str()))) freeReplyObject(e);
    return n <= cap;
  }

  void GiveBackSharedIdentity(const std::string& key) {
    if (key.empty() || !bus) return;
    bus->Submit([key](redisContext* redis) {
      if (!redis) return;
      if (auto* r = static_cast<redisReply*>(redisCommand(redis, "DECR %s", key.c_str()))) freeReplyObject(r);
    });
  }

  void RefuseAlias(Connection& conn) {
    QVS_LOG_LIMITED(Warning, "connection #" << conn.Id() << " from " << conn.Address()
                                            << ": login with a battle alias; closed");
    conn.Close(CloseReason::Refused);
  }

  /// `sharedOk`: the cluster allows this address one more new identity (taken under
  /// `sharedKey`, given back when none is made).
  void LogIn(Connection& conn, const pr::LoginRequest& request, bool sharedOk, const std::string& sharedKey) {
    const pr::LoginRequest* login = &request;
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
    bool localToken = IdentityBucket(conn.Address()).Take();
    bool mayCreate = localToken && sharedOk;
    if (localToken && !sharedOk) IdentityBucket(conn.Address()).Refund();
    if (!localToken) GiveBackSharedIdentity(sharedKey);
    std::string sharedTaken = mayCreate ? sharedKey : std::string();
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
        [this, weak = Weak(conn), address = conn.Address(), mayCreate,
         sharedTaken = std::move(sharedTaken)](std::optional<LoginOutcome> outcome) {
          if (stopped) return;
          if (mayCreate && !(outcome && outcome->created)) {
            IdentityBucket(address).Refund();
            GiveBackSharedIdentity(sharedTaken);
          }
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

    Enqueue(conn.shared_from_this(), *request, std::chrono::steady_clock::now() + config.matchWait);
  }

  /// First come, first paired; never a UID against itself. Players who queued here
  /// while Redis was away go first; then the cluster's queue, while Redis answers.
  void Enqueue(const std::shared_ptr<Connection>& conn, const pr::BattleRequest& request,
               std::chrono::steady_clock::time_point until) {
    if (auto first = TakeLocal(conn->uid)) return StartBattle(first->conn.lock(), first->request, conn, request);
    conn->queued = true;
    metrics::Get().playersWaiting.Increment();
    conn->queueTicket = ++lastTicket;
    conn->wanted = request;
    conn->waitUntil = until;
    conn->MatchTimer().expires_at(until);
    conn->MatchTimer().async_wait([this, weak = std::weak_ptr<Connection>(conn),
                                   ticket = conn->queueTicket](const boost::system::error_code& ec) {
      auto c = weak.lock();
      if (ec || stopped || !c || !c->IsOpen() || !c->queued || c->queueTicket != ticket) return;
      if (sharedWaiting.contains(ticket)) return WithdrawShared(*c, &Impl::OnWithdrawn);
      NoOpponent(*c);
    });
    Waiting w{conn, request, conn->queueTicket};
    QVS_LOG_DEBUG("connection #" << conn->Id() << " waits " << (Shared() ? "in the cluster's queue" : "here"));
    if (!Shared()) return queue.push_back(std::move(w));
    sharedWaiting.emplace(w.ticket, std::move(w));
    OfferShared(*conn);
  }

  /// The first player waiting here with another UID, off the queue.
  std::optional<Waiting> TakeLocal(const std::string& uid) {
    for (auto it = queue.begin(); it != queue.end();) {
      if (!StillWaiting(*it)) {
        it = queue.erase(it);
        continue;
      }
      if (it->conn.lock()->uid == uid) {
        ++it;
        continue;
      }
      Waiting first = std::move(*it);
      queue.erase(it);
      return first;
    }
    return std::nullopt;
  }

  void NoOpponent(Connection& c) {
    StopWaiting(c);
    std::erase_if(queue, [&](const Waiting& w) { return w.ticket == c.queueTicket; });
    sharedWaiting.erase(c.queueTicket);
    c.Send(pr::Encode(pr::MatchReply{pr::kNoOpponent, 0, {}}));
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
    if (bus) KeepAliases(*battle, true);
    battle->gate = std::make_shared<AimGate>();
    battle->gate->battleId = battle->id;
    battle->gate->maxKept = config.rejoinMaxLines;
    for (int s = 0; s < 2; ++s) {
      battle->gate->uids[s] = battle->sides[s].uid;
      battle->gate->sides[s] = battle->sides[s].conn;
      battle->gate->sent[s] = std::make_shared<SentLines>(config.rejoinMaxLines);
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
      // A rejoin counts what its client saw from here on.
      battle->sides[to].conn->Record(battle->gate->sent[to]);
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
    // Its players in duels homed elsewhere play them out first.
    {
      std::lock_guard lock(routes);
      if (!away.empty()) return;
    }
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
    if (side.conn) side.conn->Record(nullptr);
    {
      std::lock_guard lock(battle->gate->mutex);
      battle->gate->sides[s].reset();
      battle->gate->held[s] = true;
      battle->gate->heldAt[s] = battle->gate->sent[s]->total;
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

  /// Takes the held side out of the hold. `back`, its fresh connection if it rejoined,
  /// gets the lines sent to the side from `from` on and its seat, all under the gate's
  /// lock: relays from the other side queue only after the replay, and none is lost
  /// in between. The count of lines replayed.
  std::uint64_t Release(Battle& battle, const std::shared_ptr<Connection>& back = nullptr, std::uint64_t from = 0) {
    int s = std::exchange(battle.held, -1);
    ++battle.holdGeneration;
    battle.holdTimer.cancel();
    std::lock_guard lock(battle.gate->mutex);
    AimGate& gate = *battle.gate;
    gate.held[s] = false;
    gate.overflowed[s] = false;
    if (!back) return 0;
    const SentLines& sent = *gate.sent[s];
    for (std::uint64_t i = from; i < sent.total; ++i) back->Send(sent.At(i));
    back->Record(gate.sent[s]);
    gate.sides[s] = back;
    return sent.total - from;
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
    if (battle->held < 0) {
      if (const char* why = TakeOver(*battle, conn)) return refuse(why);
    }
    int s = battle->held;
    // Only the held side's own UID: the opponent knows only its alias, which never logs in.
    if (s < 0 || battle->sides[s].uid != conn.uid) return refuse("no side of this UID is held");
    // From the lines its client says it saw (a dead link swallows what was written last),
    // else from the drop the server noticed.
    const char* gap = nullptr;
    std::uint64_t from = 0;
    {
      std::lock_guard lock(battle->gate->mutex);
      const AimGate& gate = *battle->gate;
      from = rejoin->seen ? static_cast<std::uint64_t>(*rejoin->seen) : gate.heldAt[s];
      if (gate.overflowed[s]) gap = "too much missed to replay";
      else if (!gate.sent[s]->Has(from)) gap = "what it missed is no longer kept";
    }
    if (gap) {
      refuse(gap);
      return EndHold(battle);
    }

    auto self = conn.shared_from_this();
    Side& side = battle->sides[s];
    side.conn = self;
    conn.battle = battle;
    conn.Send(pr::Encode(pr::RejoinReply{pr::kRejoined}));
    std::uint64_t replayed = Release(*battle, self, from);
    conn.UseGate(battle->gate, s);
    if (Side& other = battle->sides[1 - s]; other.conn && !other.left) Colocate(*other.conn, conn);
    QVS_LOG_INFO("battle " << battle->id << ": " << UidTag(side.uid) << " rejoined on connection #" << conn.Id()
                           << " (" << replayed << " lines replayed)");
    if (Side& other = battle->sides[1 - s]; other.conn && !other.left)
      other.conn->Send(pr::Encode(pr::OpponentBack{}));
    Resume(battle);
  }

  /// A phone that changed networks comes back on a fresh connection while its old
  /// one still looks open here (nothing told the server it died): the old one is
  /// closed as a drop, so the hold begins and the fresh one can rejoin at once.
  /// Null when the side is held now, else why not.
  const char* TakeOver(Battle& battle, Connection& fresh) {
    int s = -1;
    for (int i = 0; i < 2; ++i)
      if (battle.sides[i].uid == fresh.uid) s = i;
    if (s < 0) return "no side of this UID is held";
    auto old = battle.sides[s].conn;
    if (!old || battle.sides[s].left || !MayHold(battle)) return "no side of this UID is held";
    // A connection that still talks is alive: a second rejoin racing the first stays refused.
    if (old->SinceLastRead() < kTakeOverQuiet) return "its connection is still heard from";
    QVS_LOG_INFO("battle " << battle.id << ": " << UidTag(fresh.uid) << " is back on connection #" << fresh.Id()
                           << "; its silent connection #" << old->Id() << " is closed");
    old->Close(CloseReason::Replaced);
    return battle.held == s ? nullptr : "no side of this UID is held";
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
    if (side.conn) side.conn->Record(nullptr);
    if (side.conn && side.conn->battle.get() == &battle) side.conn->battle.reset();
    auto conn = std::move(side.conn);
    // A player of another instance goes back to it once it has no part here any more.
    if (conn && conn->IsOpen() && dynamic_cast<RemoteConnection*>(conn.get())) conn->Close(CloseReason::Released);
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
    if (bus) KeepAliases(*battle, false);
    if (battles.erase(battle->id)) m.duelsRunning.Decrement();
    CheckIdle();
  }

  // ---- across instances ----
  //
  // A player whose wait is taken by a player of another instance is played on the
  // instance where the first of the two queued: its home. There the taker's player is
  // a RemoteConnection, a side like any other, while its own instance forwards its
  // lines unread and relays back what the home sends it. Messages on the bus:
  //   M FROM TICKET ENTRY   to a home: FROM's player (ENTRY) took your TICKET's wait
  //   A CONN / G CONN        to the taker: the home took CONN / its player had gone
  //   R TICKET              to a home: the taker's player left; TICKET waits again
  //   F FROM CONN LINE      to a home: a line of FROM's client CONN
  //   L CONN LINES          to the taker: lines for its client CONN
  //   E CONN release|stop|close   the home is done with CONN
  //   C FROM CONN peer|other      the client CONN of FROM closed

 public:
  void JoinCluster(ClusterLink& withLink, ClusterBus& withBus) {
    link = &withLink;
    bus = &withBus;
    asio::post(strand, [this] { Watch(); });
  }

  // The bus's thread: relayed lines go straight to their connections' strands.
  void OnClusterMessage(std::string message) {
    if (message.size() < 2 || message[1] != ' ') return;
    char kind = message[0];
    std::string_view rest = std::string_view(message).substr(2);
    if (kind == 'F') {
      auto space = rest.find(' ');
      space = space == std::string_view::npos ? space : rest.find(' ', space + 1);
      if (space == std::string_view::npos) return;
      std::shared_ptr<RemoteConnection> visitor;
      {
        std::lock_guard lock(routes);
        if (auto it = visitors.find(std::string(rest.substr(0, space))); it != visitors.end())
          visitor = it->second.lock();
      }
      if (visitor) visitor->Feed(std::string(rest.substr(space + 1)));
      return;
    }
    if (kind == 'L') {
      auto space = rest.find(' ');
      std::uint64_t id = 0;
      if (space == std::string_view::npos || !ReadId(rest.substr(0, space), id)) return;
      std::shared_ptr<Connection> conn;
      {
        std::lock_guard lock(routes);
        if (auto it = away.find(id); it != away.end()) conn = it->second.lock();
      }
      if (conn) conn->Relay(std::string(rest.substr(space + 1)));
      return;
    }
    asio::post(strand, [this, kind, rest = std::string(rest)] {
      if (!stopped) OnControl(kind, rest);
    });
  }

 private:
  static std::string AliasKey(const std::string& alias) { return "quivra:alias:" + alias; }

  static bool ReadId(std::string_view text, std::uint64_t& out) {
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc() && end == text.data() + text.size() && !text.empty();
  }

  /// True while matches and duels may cross instances.
  bool Shared() const { return bus && link->Up() && bus->Up(); }

  /// What the home of a duel needs to know of a queued player.
  static std::string EntryText(const Connection& conn) {
    return pr::Json{{"connection", conn.Id()},
                    {"uid", conn.uid},
                    {"nickname", conn.nickname},
                    {"address", conn.Address()},
                    {"request", pr::ToJson(conn.wanted)}}
        .dump();
  }

  struct Entry {
    std::uint64_t connection = 0;
    std::string uid, nickname, address;
    pr::BattleRequest request;
  };

  static std::optional<Entry> ReadEntry(std::string_view text) {
    auto json = pr::Json::parse(text, nullptr, false);
    if (!json.is_object()) return std::nullopt;
    Entry e;
    try {
      e.connection = json.at("connection").get<std::uint64_t>();
      e.uid = json.at("uid").get<std::string>();
      e.nickname = json.at("nickname").get<std::string>();
      e.address = json.at("address").get<std::string>();
    } catch (const pr::Json::exception&) {
      return std::nullopt;
    }
    auto request = pr::ParseBattleRequest(json["request"]);
    if (!request || e.uid.empty()) return std::nullopt;
    e.request = *request;
    return e;
  }

  void KeepAliases(const Battle& battle, bool keep) {
    std::vector<std::string> keys;
    for (const auto& side : battle.sides) keys.push_back(AliasKey(side.alias));
    bus->Submit([keys = std::move(keys), keep](redisContext* redis) {
      if (!redis) return;
      for (const auto& key : keys) {
        // A day at most, should the home die before the duel ends.
        auto* r = static_cast<redisReply*>(keep ? redisCommand(redis, "SET %s 1 EX 86400", key.c_str())
                                                : redisCommand(redis, "DEL %s", key.c_str()));
        if (r) freeReplyObject(r);
      }
    });
  }

  void OfferShared(Connection& conn) {
    QueueEntry me{bus->Instance(), conn.queueTicket, conn.uid, EntryText(conn)};
    auto wait = std::chrono::ceil<Millis>(conn.waitUntil - std::chrono::steady_clock::now());
    bus->Submit([this, me = std::move(me), wait](redisContext* redis) {
      std::optional<std::optional<QueueEntry>> taken;  // none: Redis failed
      if (redis) {
        try {
          taken = MatchQueue(redis).Offer(me, wait);
        } catch (const std::exception& e) {
          QVS_LOG_LIMITED(Warning, "cluster: the shared queue failed: " << e.what());
        }
      }
      asio::post(strand, [this, ticket = me.ticket, taken = std::move(taken)] {
        if (!stopped) OnOffered(ticket, taken);
      });
    });
  }

  void OnOffered(std::uint64_t ticket, const std::optional<std::optional<QueueEntry>>& taken) {
    auto it = sharedWaiting.find(ticket);
    bool waiting = it != sharedWaiting.end() && StillWaiting(it->second);
    if (!waiting) {
      if (it != sharedWaiting.end()) sharedWaiting.erase(it);
      // Ours left while its offer was on the way: the one it took waits on.
      if (taken && *taken) GiveBack(**taken);
      return;
    }
    if (!taken) {
      // Redis failed under the offer: this player waits here instead.
      Waiting mine = std::move(it->second);
      sharedWaiting.erase(it);
      auto conn = mine.conn.lock();
      if (auto first = TakeLocal(conn->uid)) return StartBattle(first->conn.lock(), first->request, conn, mine.request);
      queue.push_back(std::move(mine));
      return;
    }
    if (!*taken) return;  // queued in the cluster: a match notice or the wait's end comes next
    const QueueEntry& first = **taken;
    Waiting mine = std::move(it->second);
    sharedWaiting.erase(it);
    auto conn = mine.conn.lock();
    if (first.instance != bus->Instance()) return GoAway(conn, first);
    // Both wait here: a duel like any other.
    auto other = sharedWaiting.find(first.ticket);
    if (other != sharedWaiting.end() && StillWaiting(other->second)) {
      Waiting them = std::move(other->second);
      sharedWaiting.erase(other);
      return StartBattle(them.conn.lock(), them.request, conn, mine.request);
    }
    if (other != sharedWaiting.end()) sharedWaiting.erase(other);
    sharedWaiting.emplace(ticket, std::move(mine));
    OfferShared(*conn);
  }

  /// A wait taken from the shared queue for a player who has gone since: back to its instance.
  void GiveBack(const QueueEntry& entry) {
    if (entry.instance != bus->Instance()) return bus->Publish(entry.instance, "R " + std::to_string(entry.ticket));
    OnControl('R', std::to_string(entry.ticket));
  }

  /// Takes `conn` off the shared queue; `then` learns whether it was still there.
  void WithdrawShared(Connection& conn, void (Impl::*then)(std::uint64_t, bool)) {
    QueueEntry me{bus->Instance(), conn.queueTicket, conn.uid, {}};
    bus->Submit([this, me = std::move(me), then](redisContext* redis) {
      bool withdrawn = true;  // with Redis away nobody can take it either
      if (redis) {
        try {
          withdrawn = MatchQueue(redis).Withdraw(me);
        } catch (const std::exception&) {
        }
      }
      if (then)
        asio::post(strand, [this, then, ticket = me.ticket, withdrawn] {
          if (!stopped) (this->*then)(ticket, withdrawn);
        });
    });
  }

  void OnWithdrawn(std::uint64_t ticket, bool withdrawn) {
    auto it = sharedWaiting.find(ticket);
    if (it == sharedWaiting.end() || !StillWaiting(it->second)) return;
    auto conn = it->second.conn.lock();
    if (withdrawn) return NoOpponent(*conn);
    // Another instance took it just now: its match notice is on the way.
    conn->MatchTimer().expires_after(kNoticeWait);
    conn->MatchTimer().async_wait([this, weak = it->second.conn, ticket](const boost::system::error_code& ec) {
      auto c = weak.lock();
      if (!ec && !stopped && c && c->IsOpen() && c->queued && c->queueTicket == ticket) NoOpponent(*c);
    });
  }

  /// `conn` took the wait of a player on another instance, which is the duel's home.
  void GoAway(const std::shared_ptr<Connection>& conn, const QueueEntry& first) {
    StopWaiting(*conn);
    conn->homeInstance = first.instance;
    conn->homeAnswered = false;
    {
      std::lock_guard lock(routes);
      away[conn->Id()] = conn;
    }
    std::string header = "F " + bus->Instance() + " " + std::to_string(conn->Id()) + " ";
    conn->ForwardTo([bus = bus, home = first.instance, header](std::string_view line) {
      std::string message;
      message.reserve(header.size() + line.size());
      message.append(header).append(line);
      bus->Publish(home, std::move(message));
    });
    bus->Publish(first.instance,
                 "M " + bus->Instance() + " " + std::to_string(first.ticket) + " " + EntryText(*conn));
    QVS_LOG_DEBUG("connection #" << conn->Id() << " matched with a player on instance " << first.instance);
    // A home that never answers is treated as gone.
    conn->MatchTimer().expires_after(kNoticeWait);
    conn->MatchTimer().async_wait([this, weak = Weak(*conn), home = first.instance](const boost::system::error_code& ec) {
      auto c = weak.lock();
      if (!ec && !stopped && c && c->IsOpen() && c->homeInstance == home && !c->homeAnswered) EndAway(c);
    });
  }

  /// Forwarding ends for `conn`: its lines are this service's again.
  void ComeBack(Connection& conn) {
    conn.ForwardTo(nullptr);
    conn.homeInstance.clear();
    conn.homeAnswered = false;
    {
      std::lock_guard lock(routes);
      away.erase(conn.Id());
    }
    CheckIdle();
  }

  /// `conn`'s home is gone (or Redis between them): a duel under way ends with an 8;
  /// one not yet taken goes back to waiting for what is left of its wait.
  void EndAway(const std::shared_ptr<Connection>& conn) {
    bool answered = conn->homeAnswered;
    ComeBack(*conn);
    if (answered) return conn->Send(pr::Encode(pr::BattleEndReply{}));
    Enqueue(conn, conn->wanted, conn->waitUntil);
  }

  /// A player of `from` whose duel is homed here.
  std::shared_ptr<RemoteConnection> Visit(const std::string& from, const Entry& entry) {
    std::string conn = std::to_string(entry.connection);
    std::string key = from + " " + conn;
    auto visitor = std::make_shared<RemoteConnection>(
        asio::make_strand(sockets ? sockets() : io), strand, *this, config, ++lastConnectionId,
        entry.address + " via " + from, key,
        [bus = bus, from, header = "L " + conn + " "](std::string lines) { bus->Publish(from, header + lines); },
        [bus = bus, from, conn](CloseReason reason) {
          // Its instance knows already when the client closed there, or when it is gone.
          if (reason == CloseReason::PeerClosed || reason == CloseReason::InstanceLost) return;
          const char* how = reason == CloseReason::Released  ? "release"
                            : reason == CloseReason::Shutdown ? "stop"
                                                              : "close";
          bus->Publish(from, "E " + conn + " " + how);
        });
    visitor->uid = entry.uid;
    visitor->nickname = entry.nickname;
    visitor->loginAt = std::chrono::steady_clock::now();
    {
      std::lock_guard lock(routes);
      visitors[key] = visitor;
    }
    Open(visitor);
    return visitor;
  }

  /// The cluster's part of a closing connection.
  void LeftCluster(Connection& conn, CloseReason reason) {
    if (auto* visitor = dynamic_cast<RemoteConnection*>(&conn)) {
      std::lock_guard lock(routes);
      visitors.erase(visitor->Key());
      return;
    }
    if (conn.homeInstance.empty()) return;
    bus->Publish(conn.homeInstance, "C " + bus->Instance() + " " + std::to_string(conn.Id()) + " " +
                                (reason == CloseReason::PeerClosed ? "peer" : "other"));
    ComeBack(conn);
  }

  std::shared_ptr<Connection> Away(std::string_view id) {
    std::uint64_t n = 0;
    if (!ReadId(id, n)) return nullptr;
    std::lock_guard lock(routes);
    auto it = away.find(n);
    return it == away.end() ? nullptr : it->second.lock();
  }

  // The game strand: whatever changes who plays where.
  void OnControl(char kind, const std::string& rest) {
    std::string_view text(rest);
    auto word = [&text]() {
      auto space = text.find(' ');
      auto w = text.substr(0, space);
      text = space == std::string_view::npos ? std::string_view{} : text.substr(space + 1);
      return w;
    };
    switch (kind) {
      case 'M': {
        std::string from(word());
        std::uint64_t ticket = 0;
        if (!ReadId(word(), ticket)) return;
        return OnMatchNotice(from, ticket, text);
      }
      case 'R': {
        std::uint64_t ticket = 0;
        if (!ReadId(word(), ticket)) return;
        auto it = sharedWaiting.find(ticket);
        if (it != sharedWaiting.end() && StillWaiting(it->second) && Shared()) OfferShared(*it->second.conn.lock());
        return;
      }
      case 'A':
        if (auto c = Away(word())) c->homeAnswered = true;
        return;
      case 'G':
        if (auto c = Away(word()); c && !c->homeAnswered) EndAway(c);
        return;
      case 'E': {
        auto c = Away(word());
        if (!c) return;
        auto how = word();
        if (how == "close") return c->Close(CloseReason::Refused);
        bool tell = how == "stop" && c->homeAnswered;
        ComeBack(*c);
        if (tell) c->Send(pr::Encode(pr::BattleEndReply{}));
        return;
      }
      case 'C': {
        std::string key(word());
        key += ' ';
        key += word();
        std::shared_ptr<RemoteConnection> visitor;
        {
          std::lock_guard lock(routes);
          if (auto it = visitors.find(key); it != visitors.end()) visitor = it->second.lock();
        }
        if (visitor) visitor->Close(word() == "peer" ? CloseReason::PeerClosed : CloseReason::Refused);
        return;
      }
      default: return;
    }
  }

  void OnMatchNotice(const std::string& from, std::uint64_t ticket, std::string_view text) {
    auto entry = ReadEntry(text);
    if (!entry) {
      QVS_LOG_LIMITED(Warning, "cluster: an unreadable match notice from instance " << from);
      return;
    }
    auto it = sharedWaiting.find(ticket);
    if (it == sharedWaiting.end() || !StillWaiting(it->second) || draining) {
      if (it != sharedWaiting.end()) sharedWaiting.erase(it);
      return bus->Publish(from, "G " + std::to_string(entry->connection));
    }
    Waiting mine = std::move(it->second);
    sharedWaiting.erase(it);
    auto visitor = Visit(from, *entry);
    bus->Publish(from, "A " + std::to_string(entry->connection));
    StartBattle(mine.conn.lock(), mine.request, visitor, entry->request);
  }

  /// Twice a second: is Redis still there, and every instance this one plays with?
  void Watch() {
    if (stopped || !bus) return;
    bool up = Shared();
    auto epoch = bus->Epoch();
    if (!up || epoch != seenEpoch) {
      seenEpoch = epoch;
      LoseInstances({}, up ? "this instance's channel was lost" : "Redis is out of reach");
      if (!up) WaitHere();
    } else {
      CheckPeers();
    }
    watchTimer.expires_after(kWatchEvery);
    watchTimer.async_wait([this](const boost::system::error_code& ec) {
      if (!ec) Watch();
    });
  }

  /// Ends the duels played with instances `gone` (all of them when empty).
  void LoseInstances(const std::unordered_set<std::string>& gone, const char* why) {
    std::vector<std::shared_ptr<RemoteConnection>> visiting;
    std::vector<std::shared_ptr<Connection>> playingAway;
    {
      std::lock_guard lock(routes);
      for (auto& [key, weak] : visitors)
        if (auto v = weak.lock(); v && (gone.empty() || gone.contains(key.substr(0, key.find(' ')))))
          visiting.push_back(v);
      for (auto& [id, weak] : away)
        if (auto c = weak.lock(); c && (gone.empty() || gone.contains(c->homeInstance))) playingAway.push_back(c);
    }
    if (visiting.empty() && playingAway.empty()) return;
    QVS_LOG_WARN("cluster: " << visiting.size() + playingAway.size() << " duel sides across instances end: " << why);
    for (auto& v : visiting) v->Close(CloseReason::InstanceLost);
    for (auto& c : playingAway) EndAway(c);
  }

  /// Redis is away: the players in the shared queue wait here from now on.
  void WaitHere() {
    for (auto& [ticket, w] : sharedWaiting) {
      if (!StillWaiting(w)) continue;
      auto conn = w.conn.lock();
      if (auto first = TakeLocal(conn->uid)) {
        StartBattle(first->conn.lock(), first->request, conn, w.request);
        continue;
      }
      queue.push_back(std::move(w));
    }
    sharedWaiting.clear();
  }

  void CheckPeers() {
    std::unordered_set<std::string> peers;
    {
      std::lock_guard lock(routes);
      for (auto& [key, weak] : visitors) peers.insert(key.substr(0, key.find(' ')));
      for (auto& [id, weak] : away)
        if (auto c = weak.lock()) peers.insert(c->homeInstance);
    }
    if (peers.empty()) return;
    bus->Submit([this, peers = std::move(peers)](redisContext* redis) {
      if (!redis) return;  // the next look sees Redis down
      std::unordered_set<std::string> gone;
      for (const auto& id : peers) {
        auto* r = static_cast<redisReply*>(redisCommand(redis, "EXISTS %s", ClusterLink::HeartbeatKey(id).c_str()));
        if (r && r->type == REDIS_REPLY_INTEGER && r->integer == 0) gone.insert(id);
        if (r) freeReplyObject(r);
        if (!r) return;
      }
      if (gone.empty()) return;
      asio::post(strand, [this, gone = std::move(gone)] {
        if (stopped) return;
        for (const auto& id : gone) QVS_LOG_WARN("cluster: instance " << id << " is gone");
        LoseInstances(gone, "their instance is gone");
      });
    });
  }

  static constexpr auto kWatchEvery = std::chrono::milliseconds(500);
  // How long a match notice may take between two instances before it counts as lost.
  static constexpr auto kNoticeWait = std::chrono::seconds(3);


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
  ClusterLink* link = nullptr;
  ClusterBus* bus = nullptr;
  asio::steady_timer watchTimer{strand};
  std::uint64_t seenEpoch = 0;
  // Players waiting in the shared queue, by ticket (game strand).
  std::unordered_map<std::uint64_t, Waiting> sharedWaiting;
  // Read on the bus's thread as well: who plays away from here, who visits.
  std::mutex routes;
  std::unordered_map<std::uint64_t, std::weak_ptr<Connection>> away;  // by connection id
  std::unordered_map<std::string, std::weak_ptr<RemoteConnection>> visitors;  // by "instance connection"
};

GameService::GameService(asio::io_context& io, StorageWorker& storage, GameConfig config, ContextPicker sockets)
    : impl(std::make_unique<Impl>(io, storage, std::move(config), std::move(sockets))) {}
GameService::~GameService() = default;
bool GameService::Start(std::string& error) { return impl->Start(error); }
std::uint16_t GameService::Port() const { return impl->Port(); }
void GameService::Stop() { impl->Stop(); }
void GameService::Drain(std::function<void()> idle) { impl->Drain(std::move(idle)); }
void GameService::JoinCluster(ClusterLink& link, ClusterBus& bus) { impl->JoinCluster(link, bus); }
void GameService::OnClusterMessage(std::string message) { impl->OnClusterMessage(std::move(message)); }
void GameService::AdoptWebSocket(tcp::socket socket, UpgradeRequest request, std::string address) {
  impl->AdoptWebSocket(std::move(socket), std::move(request), std::move(address));
}

}  // namespace qv::server
