#!/usr/bin/env bash
# Two headless games duel through one quivra-server, the right one through a proxy
# the test breaks mid-duel:
#   run_rejoin.sh QUIVRA QUIVRA_SERVER WORKDIR short|long|hole
# short: the link is down about a second; the right game rejoins the held duel and
# both finish it as run_duel.sh's players do, counted once. long: the link stays
# down past the hold; both games play the rest against the simulated opponent.
# hole: the link goes silent without closing (a phone that changed networks): the
# right game notices the silence, comes back on a fresh connection that takes the
# old one's seat, gets what the dead link swallowed, and the duel ends as in short.
set -u
quivra=$1 server=$2 work=$3 mode=$4
here=$(cd "$(dirname "$0")" && pwd)
duel=$here/../duel
rm -rf "$work" && mkdir -p "$work" && cd "$work" || exit 2
pids=()
cleanup() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done; wait 2>/dev/null; }
trap cleanup EXIT
fail() {
  echo "run_rejoin: $*" >&2
  for f in server.err proxy.out left.err right.err; do echo "--- $f" >&2; tail -n 40 "$f" >&2; done
  exit 1
}
wait_for() {  # pattern file tries(0.05 s each)
  for _ in $(seq "$3"); do grep -q "$1" "$2" 2>/dev/null && return 0; sleep 0.05; done
  return 1
}

hold=20
[ "$mode" = long ] && hold=3
printf '{"game": {"rejoinSeconds": %s}}\n' "$hold" >server.json
"$server" --config server.json --tcp-port 0 --http-port 0 --admin-port 0 --db "sqlite:$work/server.db" \
  >server.out 2>server.err &
pids+=($!)
wait_for listening server.out 300 || fail "the server did not start"
tcp=$(sed -n 's/.*tcp=\([0-9]*\).*/\1/p' server.out)
http=$(sed -n 's/.*http=\([0-9]*\).*/\1/p' server.out)
python3 -u "$here/cut_proxy.py" "$tcp" proxy.port >proxy.out 2>&1 &
proxy=$!
pids+=($proxy)
wait_for . proxy.port 200 || fail "the proxy did not start"
printf '{"net": {"gameServerHost": "127.0.0.1", "gameServerPort": %s, "rejoinSeconds": %s}}\n' \
  "$tcp" "$hold" >left.json
# Silent longer than a shot's landing (when the server sends nothing) is a dead link.
printf '{"net": {"gameServerHost": "127.0.0.1", "gameServerPort": %s, "rejoinSeconds": %s, "duelSilenceSeconds": 4.5}}\n' \
  "$(cat proxy.port)" "$hold" >right.json

play() {  # side seed userID script
  "$quivra" --headless --realtime --seed "$2" --data-dir "$work/$1" --config "$work/$1.json" \
    --set-int userID="$3" --set-int "$3Mode=2" --set-int "$3HeroId=1" --set-int "$3ArrowId=1" \
    --scene Battle --script "$4" >"$1.out" 2>"$1.err"
}
if [ "$mode" != long ]; then
  left_script=$duel/duel_left.script right_script=$duel/duel_right.script
else
  left_script=$here/play_on.script right_script=$here/play_on.script
fi
play left 11 111111 "$left_script" &
left=$!
pids+=($left)
wait_for "duel requested" left.err 600 || fail "the left player never asked for a duel"
play right 22 222222 "$right_script" &
right=$!
pids+=($right)
wait_for "duel requested" right.err 600 || fail "the right player never asked for a duel"
if [ "$mode" = short ]; then
  # In the first round, about when the left player shoots: the shot may well come
  # while the right one is away, and reach it in the replay.
  sleep 6.3
  kill -USR2 "$proxy"
  sleep 1.0
  kill -USR2 "$proxy"
elif [ "$mode" = hole ]; then
  # Early enough that the right game, silent 4.5 s, is back before its own round; the
  # left player's shot goes into the hole and reaches it only in the replay.
  sleep 3.8
  kill -HUP "$proxy"
else
  sleep 4
  kill -USR2 "$proxy"
fi
wait "$left" || fail "the left player's script failed"
wait "$right" || fail "the right player's script failed"
grep -Eq "cut|hole [1-9]" proxy.out || fail "the link was never cut"

if [ "$mode" = hole ]; then
  grep -q "its silent connection #[0-9]* is closed" server.err || fail "the fresh connection did not take the old one's seat"
fi
if [ "$mode" != long ]; then
  grep -q "rejoined the duel" right.err || fail "the right player did not rejoin"
  grep -q "opponent's connection dropped" left.err || fail "the left player was not told the opponent dropped"
  ! grep -q "played offline" left.err right.err || fail "a game went offline"
  python3 - "$work" "$http" <<'PY' || fail "statistics or ranking wrong"
import json, sys, urllib.request
work, http = sys.argv[1], sys.argv[2]
def get(side, key):
    with open(f"{work}/{side}/prefs.json", encoding="utf-8") as f:
        v = json.load(f).get(key)
    return v.get("value", v) if isinstance(v, dict) else v
for side, wins in (("left", 1), ("right", 0)):
    print(side, get(side, "PvpCount"), get(side, "PvpVictory"))
    assert get(side, "PvpCount") == 1 and get(side, "PvpVictory") == wins, side
uid = get("left", "UID")
with urllib.request.urlopen(f"http://127.0.0.1:{http}/game-api/api/rank/pk/{uid}/30") as r:
    reply = json.load(r)
print(json.dumps(reply, ensure_ascii=False))
me = reply["data"]["myRank"]
assert me and me["pkVictory"] == 1 and me["pkCount"] == 1, me
assert [e["pkDefeat"] for e in reply["data"]["rankList"] if e["pkDefeat"]] == [1]
PY
  echo "run_rejoin: the right player rejoined, and the duel was finished and counted once"
else
  grep -q "could not rejoin" right.err || fail "the right player did not give up on the rejoin"
  grep -q "played offline" right.err || fail "the right player did not go on offline"
  grep -q "opponent's connection dropped" left.err || fail "the left player was not told the opponent dropped"
  grep -q "played offline" left.err || fail "the left player did not go on offline"
  echo "run_rejoin: past the hold both players went on against the simulated opponent"
fi
