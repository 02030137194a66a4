#!/usr/bin/env bash
# Requests per second over keep-alive (Debian's wrk) for the rankings GET with
# a mid-ranked caller over a million identities, against the trivial health
# handler of the same server in the same run. Budget: ranking >= 0.5x health.
#
#   bench/server_http_wrk.sh [BUILD_DIR] [SECONDS] [CONNECTIONS]
#
# wrk is for measuring only: apt-get install -y wrk. QV_BENCH_DB keeps the database.
set -euo pipefail
build=${1:-build}
seconds=${2:-10}
connections=${3:-32}
command -v wrk >/dev/null || { echo "wrk is not installed (apt-get install -y wrk)" >&2; exit 1; }

log=$(mktemp)
"$build/bench/server_http_bench" --serve 0 >"$log" 2>&1 &
server=$!
trap 'kill "$server" 2>/dev/null || true; wait "$server" 2>/dev/null || true; rm -f "$log"' EXIT
for _ in $(seq 1 600); do
  grep -q '^serving' "$log" && break
  kill -0 "$server" 2>/dev/null || { cat "$log" >&2; exit 1; }
  sleep 0.5
done
port=$(sed -n 's/^serving port=\([0-9]*\).*/\1/p' "$log")
mid=$(sed -n 's/^serving .* mid=\([^ ]*\).*/\1/p' "$log")
[ -n "$port" ] || { cat "$log" >&2; exit 1; }

run() {
  wrk -t2 -c"$connections" -d"${seconds}s" --latency "http://127.0.0.1:$port$1" | tee /dev/stderr |
    sed -n 's/^Requests\/sec: *\([0-9.]*\).*/\1/p'
}
echo "== trivial handler" >&2
health=$(run /game-api/health)
echo "== ranking, caller $(sed -n 's/.* rank=\([0-9]*\).*/\1/p' "$log" | head -1) of a million" >&2
ranking=$(run "/game-api/api/rank/score/$mid/30")
kill -INT "$server"
wait "$server" || true
trap - EXIT
cat "$log"
rm -f "$log"
echo "health ${health} req/s, ranking ${ranking} req/s, ratio $(awk -v r="$ranking" -v h="$health" 'BEGIN{printf "%.2f", r/h}') (budget >= 0.50)"
