#!/usr/bin/env bash
# Two headless games duel through one quivra-server:
#   run_duel.sh QUIVRA QUIVRA_SERVER WORKDIR [alone|cluster] [PLAYERS]
# With "cluster" (under pg_virtualenv, for the shared PostgreSQL) they duel through an
# HAProxy in front of two instances on one redis-server, each game on another
# instance, and the duel must have crossed them.
# PLAYERS names the two scripts, PLAYERS_left.script and PLAYERS_right.script (duel:
# by drags); each script's "# args:" lines add options for its game.
# The left player starts first; the right one only once the left has asked for a
# duel, so sides, positions (fixed seeds) and turns are the same every run. Both
# run in real time (the server's timers are wall time). Afterwards both profiles
# hold the duel in their statistics and the server's duel ranking lists it.
set -u
quivra=$1 server=$2 work=$3 mode=${4:-alone} players=${5:-duel}
here=$(cd "$(dirname "$0")" && pwd)
rm -rf "$work" && mkdir -p "$work" && cd "$work" || exit 2
pids=()
cleanup() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done; wait 2>/dev/null; }
trap cleanup EXIT
fail() {
  echo "run_duel: $*" >&2
  for f in server*.err left.err right.err; do echo "--- $f" >&2; tail -n 30 "$f" >&2; done
  exit 1
}
free_port() { python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'; }
start_server() {  # name, then the server's own arguments
  local name=$1
  shift
  "$server" --tcp-port 0 --http-port 0 --admin-port 0 "$@" >"$name.out" 2>"$name.err" &
  pids+=($!)
  for _ in $(seq 300); do grep -q "listening" "$name.out" 2>/dev/null && break; sleep 0.05; done
  grep -q "listening" "$name.out" || fail "$name did not start"
}
port_of() { sed -n "s/.* $2=\([0-9]*\).*/\1/p" "$1.out"; }

if [ "$mode" = cluster ]; then
  for tool in redis-server haproxy; do
    command -v "$tool" >/dev/null || { [ "${CI:-}" = true ] && fail "$tool is missing (scripts/setup)"; echo "[  SKIPPED ] no $tool"; exit 0; }
  done
  [ -n "${PGHOST:-}${PGPORT:-}" ] || { [ "${CI:-}" = true ] && fail "no PostgreSQL (run under pg_virtualenv)"; echo "[  SKIPPED ] no PostgreSQL"; exit 0; }
  redis=$(free_port)
  redis-server --port "$redis" --bind 127.0.0.1 --save '' --appendonly no --loglevel warning >redis.log 2>&1 &
  pids+=($!)
  for _ in $(seq 100); do redis-cli -p "$redis" ping 2>/dev/null | grep -q PONG && break; sleep 0.05; done
  for i in 0 1; do start_server "server$i" --db postgresql:// --cluster "redis://127.0.0.1:$redis" --log-level debug; done
  for _ in $(seq 200); do [ "$(redis-cli -p "$redis" pubsub channels 'quivra:bus:*' | wc -l)" = 2 ] && break; sleep 0.05; done
  balancer=$(free_port)
  # No health checks: round robin in a fixed order, so the two games land on different instances.
  printf 'defaults
  mode tcp
  timeout connect 5s
  timeout client 1h
  timeout server 1h
frontend game
  bind 127.0.0.1:%s
  default_backend instances
backend instances
  balance roundrobin
  server s0 127.0.0.1:%s
  server s1 127.0.0.1:%s
' \
    "$balancer" "$(port_of server0 tcp)" "$(port_of server1 tcp)" >haproxy.cfg
  haproxy -db -f haproxy.cfg >haproxy.log 2>&1 &
  pids+=($!)
  # One probe gets through (to s0), so the left game goes to s1 and the right one to s0.
  for _ in $(seq 200); do
    python3 -c "import socket; socket.create_connection(('127.0.0.1', $balancer), 1)" 2>/dev/null && break
    sleep 0.05
  done
  tcp=$balancer
  http=$(port_of server0 http)
  admins="$(port_of server0 admin) $(port_of server1 admin)"
else
  start_server server --db "sqlite:$work/server.db"
  tcp=$(port_of server tcp)
  http=$(port_of server http)
  admins=$(port_of server admin)
fi
printf '{"net": {"gameServerHost": "127.0.0.1", "gameServerPort": %s}}\n' "$tcp" >game.json

play() {  # side seed userID
  local script=$here/${players}_$1.script line more args=()
  while IFS= read -r line; do
    case "$line" in
      "# args:"*) read -r -a more <<<"${line#\# args:}"; args+=("${more[@]}") ;;
    esac
  done <"$script"
  "$quivra" --headless --realtime --seed "$2" --data-dir "$work/$1" --config "$work/game.json" \
    --set-int userID="$3" --set-int "$3Mode=2" --set-int "$3HeroId=1" --set-int "$3ArrowId=1" \
    --scene Battle --script "$script" "${args[@]}" >"$1.out" 2>"$1.err"
}
play left 11 111111 &
left=$!
pids+=($left)
for _ in $(seq 600); do grep -q "duel requested" left.err 2>/dev/null && break; sleep 0.02; done
grep -q "duel requested" left.err || fail "the left player never asked for a duel"
play right 22 222222 &
right=$!
pids+=($right)
wait "$left" || fail "the left player's script failed"
wait "$right" || fail "the right player's script failed"

python3 - "$work" "$http" "$admins" <<'PY' || fail "statistics, ranking or relay wrong"
import json, re, sys, urllib.request
work, http, admins = sys.argv[1], sys.argv[2], sys.argv[3].split()
# Aims went across as well as the three shots: every relayed line is counted once, by path.
relayed = 0
for admin in admins:
    with urllib.request.urlopen(f"http://127.0.0.1:{admin}/metrics") as r:
        for found in re.finditer(r"^quivra_relays_total\{[^}]*\} (\d+)", r.read().decode(), re.M):
            relayed += int(found.group(1))
print("relayed", relayed)
assert relayed > 3, "no aim was relayed"
def prefs(side):
    with open(f"{work}/{side}/prefs.json", encoding="utf-8") as f:
        return json.load(f)
left, right = prefs("left"), prefs("right")
def get(p, key):
    v = p.get(key)
    return v.get("value", v) if isinstance(v, dict) else v
print("left", get(left, "PvpCount"), get(left, "PvpVictory"), get(left, "PvpWin"))
print("right", get(right, "PvpCount"), get(right, "PvpVictory"), get(right, "PvpWin"))
assert get(left, "PvpCount") == 1 and get(left, "PvpVictory") == 1 and get(left, "PvpWin") == "100.00%"
assert get(right, "PvpCount") == 1 and get(right, "PvpVictory") == 0 and get(right, "PvpWin") == "0.00%"
# No UID, the player's own or the opponent's, ever reaches a game's output or log.
uids = [get(left, "UID"), get(right, "UID")]
assert all(uids) and uids[0] != uids[1]
for name in ("left.out", "left.err", "right.out", "right.err"):
    with open(f"{work}/{name}", encoding="utf-8", errors="replace") as f:
        text = f.read()
    for u in uids:
        assert u not in text, f"a UID in {name}"
uid = get(left, "UID")
with urllib.request.urlopen(f"http://127.0.0.1:{http}/game-api/api/rank/pk/{uid}/30") as r:
    reply = json.load(r)
print(json.dumps(reply, ensure_ascii=False))
me = reply["data"]["myRank"]
assert me and me["pkVictory"] == 1 and me["pkCount"] == 1, me
assert any(e["pkDefeat"] == 1 for e in reply["data"]["rankList"])
PY
if [ "$mode" = cluster ]; then
  cat server0.err server1.err | grep -q "matched with a player on instance" || fail "the duel did not cross instances"
  [ "$(cat server0.err server1.err | grep -c ': won by ')" = 1 ] || fail "the result was not stored exactly once"
fi
echo "run_duel: the duel was played, counted on both sides and ranked"
