#!/usr/bin/env bash
# Two headless games duel through one quivra-server:
#   run_duel.sh QUIVRA QUIVRA_SERVER WORKDIR
# The left player starts first; the right one only once the left has asked for a
# duel, so sides, positions (fixed seeds) and turns are the same every run. Both
# run in real time (the server's timers are wall time). Afterwards both profiles
# hold the duel in their statistics and the server's duel ranking lists it.
set -u
quivra=$1 server=$2 work=$3
here=$(cd "$(dirname "$0")" && pwd)
rm -rf "$work" && mkdir -p "$work" && cd "$work" || exit 2
pids=()
cleanup() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done; wait 2>/dev/null; }
trap cleanup EXIT
fail() { echo "run_duel: $*" >&2; for f in server.err left.err right.err; do echo "--- $f" >&2; tail -n 30 "$f" >&2; done; exit 1; }

"$server" --tcp-port 0 --http-port 0 --admin-port 0 --db "sqlite:$work/server.db" >server.out 2>server.err &
pids+=($!)
for _ in $(seq 300); do grep -q "listening" server.out 2>/dev/null && break; sleep 0.05; done
tcp=$(sed -n 's/.*tcp=\([0-9]*\).*/\1/p' server.out)
http=$(sed -n 's/.*http=\([0-9]*\).*/\1/p' server.out)
[ -n "$tcp" ] || fail "the server did not start"
printf '{"net": {"gameServerHost": "127.0.0.1", "gameServerPort": %s}}\n' "$tcp" >game.json

play() {  # side seed userID
  "$quivra" --headless --realtime --seed "$2" --data-dir "$work/$1" --config "$work/game.json" \
    --set-int userID="$3" --set-int "$3Mode=2" --set-int "$3HeroId=1" --set-int "$3ArrowId=1" \
    --scene Battle --script "$here/duel_$1.script" >"$1.out" 2>"$1.err"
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

python3 - "$work" "$http" <<'PY' || fail "statistics or ranking wrong"
import json, sys, urllib.request
work, http = sys.argv[1], sys.argv[2]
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
echo "run_duel: the duel was played, counted on both sides and ranked"
