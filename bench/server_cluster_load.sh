#!/usr/bin/env bash
# quivra-load through HAProxy in front of three cluster instances (one redis-server,
# the PostgreSQL of pg_virtualenv), then the same load straight at one instance of
# the same cluster: the relay across instances against the relay on one, back to back.
# Prints quivra-load's figures for each and the CPU seconds and resident memory of
# every instance and of Redis.
#
#   pg_virtualenv -t bench/server_cluster_load.sh [BUILD_DIR] [CLIENTS] [SECONDS]
#
# Budgets: across instances p50 <= 2.5x and p99 <= 3x the one-instance relay.
set -euo pipefail
build=${1:-build}
clients=${2:-1000}
seconds=${3:-30}
[ -n "${PGHOST:-}${PGPORT:-}" ] || { echo "run it under pg_virtualenv -t" >&2; exit 1; }

dir=$(mktemp -d)
pids=()
trap 'for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; wait 2>/dev/null || true; rm -rf "$dir"' EXIT
free_port() { python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'; }

redis=$(free_port)
redis-server --port "$redis" --bind 127.0.0.1 --save '' --appendonly no --loglevel warning >"$dir/redis.log" 2>&1 &
redisPid=$!
pids+=("$redisPid")
for _ in $(seq 100); do redis-cli -p "$redis" ping 2>/dev/null | grep -q PONG && break; sleep 0.05; done

# As quivra-load does for the server it starts: one machine's clients must not hit the per-address caps.
cat >"$dir/config.json" <<'EOF'
{"logLevel": "warn",
 "game": {"maxConnectionsPerAddress": 1000000, "newIdentitiesPerMinute": 100000000, "maxConnections": 1000000,
          "matchWaitMs": 3600000, "readyTimeoutMs": 3600000, "loginTimeoutMs": 3600000}}
EOF
ports=()
instancePids=()
for i in 0 1 2; do
  "$build/quivra-server" --config "$dir/config.json" --tcp-port 0 --http-port 0 --admin-port 0 --db postgresql:// \
    --cluster "redis://127.0.0.1:$redis" >"$dir/s$i.out" 2>"$dir/s$i.err" &
  instancePids+=($!)
  pids+=($!)
  for _ in $(seq 300); do grep -q listening "$dir/s$i.out" 2>/dev/null && break; sleep 0.05; done
  ports+=("$(sed -n 's/.*tcp=\([0-9]*\).*/\1/p' "$dir/s$i.out")")
done
for _ in $(seq 200); do [ "$(redis-cli -p "$redis" pubsub channels 'quivra:bus:*' | wc -l)" = 3 ] && break; sleep 0.05; done

balancer=$(free_port)
{
  printf 'global\n  maxconn 20000\ndefaults\n  mode tcp\n  timeout connect 5s\n  timeout client 1h\n  timeout server 1h\n'
  printf 'frontend game\n  bind 127.0.0.1:%s\n  default_backend instances\nbackend instances\n  balance roundrobin\n' "$balancer"
  for i in 0 1 2; do printf '  server s%s 127.0.0.1:%s\n' "$i" "${ports[$i]}"; done
} >"$dir/haproxy.cfg"
ulimit -n "$(ulimit -Hn)"
haproxy -db -f "$dir/haproxy.cfg" >"$dir/haproxy.log" 2>&1 &
pids+=($!)
sleep 0.5

usage() {  # CPU seconds and resident MiB of each instance and of Redis
  for p in "${instancePids[@]}" "$redisPid"; do
    python3 - "$p" <<'PY'
import os, sys
pid = sys.argv[1]
fields = open(f"/proc/{pid}/stat").read().rsplit(")", 1)[1].split()
cpu = (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")
rss = int(open(f"/proc/{pid}/statm").read().split()[1]) * os.sysconf("SC_PAGE_SIZE") / 2**20
print(f"  pid {pid}: cpu {cpu:.1f} s, rss {rss:.0f} MiB")
PY
  done
}

echo "== $clients clients through HAProxy over three instances (2 of 3 duels cross instances)"
"$build/quivra-load" --port "$balancer" --clients "$clients" --seconds "$seconds" || true
echo "instances 0-2, then Redis:"
usage
echo "== $clients clients straight at instance 0 (every duel on one instance)"
"$build/quivra-load" --port "${ports[0]}" --pid "${instancePids[0]}" --clients "$clients" --seconds "$seconds" || true
echo "instances 0-2, then Redis:"
usage
