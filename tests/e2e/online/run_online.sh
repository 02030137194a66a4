#!/usr/bin/env bash
# Runs one headless script against a real quivra-server on ephemeral ports with a fresh
# database, after seed.py has posted two scores and a duel; the player is seed.py's first
# identity (UID and NICKNAME stored before the game starts).
#   run_online.sh QUIVRA QUIVRA_SERVER SCRIPT WORKDIR
set -u
quivra=$1 server=$2 script=$3 work=$4
here=$(cd "$(dirname "$0")" && pwd)
rm -rf "$work" && mkdir -p "$work"
# seed.py posts its scores at once, not after a run: the endless bound is lifted.
echo '{"game": {"endlessMaxScorePerKill": 1000000}}' >"$work/server.json"
"$server" --config "$work/server.json" --tcp-port 0 --http-port 0 --admin-port 0 --db "sqlite:$work/quivra.db" \
  >"$work/server.out" 2>"$work/server.log" &
pid=$!
trap 'kill $pid 2>/dev/null; wait $pid 2>/dev/null' EXIT
for _ in $(seq 1 300); do
  grep -q "listening" "$work/server.out" 2>/dev/null && break
  sleep 0.1
done
line=$(grep -m1 "listening" "$work/server.out") || { echo "run_online: no server" >&2; cat "$work/server.log" >&2; exit 2; }
tcp=$(sed -n 's/.*tcp=\([0-9]*\).*/\1/p' <<<"$line")
http=$(sed -n 's/.*http=\([0-9]*\).*/\1/p' <<<"$line")
read -r uid nick < <(python3 "$here/seed.py" "$tcp") || { echo "run_online: seeding failed" >&2; exit 2; }
cat >"$work/config.json" <<JSON
{"net": {"gameServerPort": $tcp, "apiHost": "127.0.0.1:$http",
         "shareServiceBase": "http://127.0.0.1:$http/share/", "sharePageHost": "http://127.0.0.1:$http"}}
JSON
args=()
while IFS= read -r l; do
  case "$l" in
    "# args:"*) read -r -a more <<<"${l#\# args:}"; args+=("${more[@]}") ;;
  esac
done <"$script"
cd "$work" || exit 2
"$quivra" --headless --data-dir "$work/profile" --config "$work/config.json" \
  --set-text "UID=$uid" --set-text "NICKNAME=$nick" --script "$script" "${args[@]}"
status=$?
if [ "$status" -ne 0 ]; then
  echo "run_online: $script ended with status $status" >&2
  tail -20 "$work/server.log" >&2
  exit 1
fi
exit 0
