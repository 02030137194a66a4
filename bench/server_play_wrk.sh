#!/usr/bin/env bash
# Requests per second over keep-alive (Debian's wrk) for the web build under
# /play/ (its index.html, and a 64 KiB script sent as its precompressed copy),
# against the trivial health handler of the same server in the same run.
# Budget: /play/ >= 0.5x health.
#
#   bench/server_play_wrk.sh [BUILD_DIR] [SECONDS] [CONNECTIONS]
#
# wrk is for measuring only: apt-get install -y wrk.
set -euo pipefail
build=${1:-build}
seconds=${2:-10}
connections=${3:-32}
command -v wrk >/dev/null || { echo "wrk is not installed (apt-get install -y wrk)" >&2; exit 1; }

dir=$(mktemp -d)
mkdir "$dir/play"
{ echo '<!DOCTYPE html><html lang="zh-CN"><head><meta charset="utf-8"><title>Quivra</title>'
  head -c 1500 /dev/zero | tr '\0' ' '; echo '</head><body><canvas id="canvas"></canvas>'
  echo '<script src="quivra.js"></script></body></html>'; } >"$dir/play/index.html"
head -c 65536 /dev/urandom | base64 >"$dir/play/quivra.js"
gzip -k -9 "$dir/play/quivra.js"
"$build/quivra-server" --tcp-port 0 --http-port 0 --db "sqlite:$dir/q.db" --web-root "$dir/play" \
  --log-level warn >"$dir/out" 2>"$dir/err" &
server=$!
trap 'kill "$server" 2>/dev/null || true; wait "$server" 2>/dev/null || true; rm -rf "$dir"' EXIT
for _ in $(seq 1 100); do
  grep -q '^quivra-server listening' "$dir/out" && break
  kill -0 "$server" 2>/dev/null || { cat "$dir/err" >&2; exit 1; }
  sleep 0.1
done
port=$(sed -n 's/.* http=\([0-9]*\).*/\1/p' "$dir/out")
[ -n "$port" ] || { cat "$dir/err" >&2; exit 1; }

run() {
  wrk -t2 -c"$connections" -d"${seconds}s" --latency "$@" | tee /dev/stderr |
    sed -n 's/^Requests\/sec: *\([0-9.]*\).*/\1/p'
}
echo "== trivial handler" >&2
health=$(run "http://127.0.0.1:$port/game-api/health")
echo "== /play/ (index.html)" >&2
index=$(run "http://127.0.0.1:$port/play/")
echo "== /play/quivra.js, gzip" >&2
script=$(run -H 'Accept-Encoding: gzip' "http://127.0.0.1:$port/play/quivra.js")
ratio() { awk -v r="$1" -v h="$health" 'BEGIN{printf "%.2f", r/h}'; }
echo "health ${health} req/s; /play/ ${index} req/s, ratio $(ratio "$index"); quivra.js (gzip) ${script} req/s, ratio $(ratio "$script") (budget >= 0.50)"
