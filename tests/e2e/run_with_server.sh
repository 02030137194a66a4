#!/usr/bin/env bash
# Runs one headless script against a real game server on ephemeral ports.
#   run_with_server.sh QUIVRA QUIVRA_SERVER SCRIPT WORKDIR
# The server gets a fresh SQLite database in WORKDIR; the game runs with --realtime
# (the server answers in wall time) and a config layer pointing it at the server.
# "# args:" lines add game options, "# expect-status: N" names the passing status, and
# "# server-best-at-least: N" asks that the profile's best score is at least N and
# that the server's endless ranking then holds it as the best of the profile's UID.
set -u
quivra=$1 server=$2 script=$3 work=$4
rm -rf "$work" && mkdir -p "$work"
args=()
while IFS= read -r line; do
  case "$line" in
    "# args:"*) read -r -a more <<<"${line#\# args:}"; args+=("${more[@]}") ;;
  esac
done <"$script"
want=$(sed -n 's/^# expect-status: *\([0-9]*\).*/\1/p' "$script" | head -n1)
want=${want:-0}
best=$(sed -n 's/^# server-best-at-least: *\([0-9]*\).*/\1/p' "$script" | head -n1)

"$server" --tcp-port 0 --http-port 0 --admin-port 0 --db "sqlite:$work/quivra.db" >"$work/server.out" 2>"$work/server.log" &
server_pid=$!
trap 'kill "$server_pid" 2>/dev/null; wait "$server_pid" 2>/dev/null' EXIT
start=""
for _ in $(seq 300); do
  start=$(grep -m1 '^quivra-server listening' "$work/server.out" 2>/dev/null)
  [ -n "$start" ] && break
  kill -0 "$server_pid" 2>/dev/null || break
  sleep 0.1
done
if [ -z "$start" ]; then
  echo "run_with_server: the server did not start" >&2
  cat "$work/server.log" >&2
  exit 1
fi
tcp=$(sed -n 's/.* tcp=\([0-9]*\).*/\1/p' <<<"$start")
http=$(sed -n 's/.* http=\([0-9]*\).*/\1/p' <<<"$start")
printf '{"net": {"gameServerHost": "127.0.0.1", "gameServerPort": %s, "apiHost": "http://127.0.0.1:%s"}}\n' \
  "$tcp" "$http" >"$work/game-config.json"

cd "$work" || exit 2
"$quivra" --headless --realtime --data-dir "$work/profile" --config "$work/game-config.json" \
  --script "$script" "${args[@]}"
status=$?
if [ "$status" -ne "$want" ]; then
  echo "run_with_server: $script ended with status $status, expected $want" >&2
  exit 1
fi
if [ -n "$best" ]; then
  python3 - "$work/profile/prefs.json" "$http" "$best" <<'PY' || exit 1
import json, sys, urllib.parse, urllib.request
prefs, port, least = sys.argv[1], sys.argv[2], int(sys.argv[3])
profile = json.load(open(prefs, encoding="utf-8"))
uid, want = profile.get("UID", ""), profile.get("BestScore", 0)
if not uid:
    sys.exit("run_with_server: the profile holds no UID")
if want < least:
    sys.exit(f"run_with_server: the run's best is {want}, expected at least {least}")
url = f"http://127.0.0.1:{port}/game-api/api/rank/score/{urllib.parse.quote(uid, safe='')}/30"
reply = json.load(urllib.request.urlopen(url, timeout=10))
mine = (reply.get("data") or {}).get("myRank") or {}
if mine.get("score") != want:
    sys.exit(f"run_with_server: the server's best for the player is {mine.get('score')}, expected {want}: {reply}")
PY
fi
exit 0
