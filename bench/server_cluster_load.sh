#!/usr/bin/env bash
# quivra-load through HAProxy in front of three cluster instances (one redis-server,
# the PostgreSQL of pg_virtualenv), then the same load through the same HAProxy to one
# instance only: the relay across instances against the relay on one, back to back,
# with the same hops in front. Round robin puts consecutive arrivals, which the queue
# pairs, on different instances: nearly every duel of the first run crosses.
# Prints quivra-load's figures for each and the CPU seconds and resident memory of
# every instance and of Redis.
#
#   pg_virtualenv -t bench/server_cluster_load.sh [BUILD_DIR] [CLIENTS] [SECONDS]
#   (QV_LOAD_ARGS: more quivra-load options, say "--threads 1 --connect-parallel 1")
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
{"logLevel": "debug",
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
one=$(free_port)
{
  printf 'global\n  maxconn 8000\ndefaults\n  mode tcp\n  timeout connect 5s\n  timeout client 1h\n  timeout server 1h\n'
  printf 'frontend game\n  bind 127.0.0.1:%s\n  default_backend instances\nbackend instances\n  balance roundrobin\n' "$balancer"
  for i in 0 1 2; do printf '  server s%s 127.0.0.1:%s\n' "$i" "${ports[$i]}"; done
  printf 'frontend one\n  bind 127.0.0.1:%s\n  default_backend first\nbackend first\n  server s0 127.0.0.1:%s\n' "$one" "${ports[0]}"
} >"$dir/haproxy.cfg"
ulimit -n "$(ulimit -Hn)"
haproxy -db -f "$dir/haproxy.cfg" >"$dir/haproxy.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do python3 -c "import socket; socket.create_connection(('127.0.0.1', $balancer), 1)" 2>/dev/null && break; sleep 0.05; done
kill -0 "${pids[-1]}" 2>/dev/null || { cat "$dir/haproxy.log" >&2; exit 1; }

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

crossed() { cat "$dir"/s*.err | grep -c "matched with a player on instance" || true; }
echo "== $clients clients through HAProxy over three instances"
"$build/quivra-load" ${QV_LOAD_ARGS:-} --port "$balancer" --clients "$clients" --seconds "$seconds" || true
echo "duels across instances: $(crossed) of $((clients / 2))"
echo "instances 0-2, then Redis:"
usage
before=$(crossed)
echo "== $clients clients through HAProxy to instance 0 only (every duel on one instance)"
"$build/quivra-load" ${QV_LOAD_ARGS:-} --port "$one" --pid "${instancePids[0]}" --clients "$clients" --seconds "$seconds" || true
echo "duels across instances: $(($(crossed) - before))"
echo "instances 0-2, then Redis:"
usage
