#!/usr/bin/env bash
# quivra-load against three cluster instances (one redis-server, the PostgreSQL of
# pg_virtualenv), run after run on the same instances:
#   cross    clients straight to the instances, duels asked for a pair at a time with the
#            two sides on different instances: every duel crosses (budget p99 <= 15 ms,
#            nothing lost)
#   burst    clients spread over the instances, all logged in, then all ask at once:
#            pairs made a second through the real servers (budget >= 2,000)
#   haproxy  through HAProxy's round robin over the three (most duels cross), then
#   one      through the same HAProxy to one instance only: the relay across instances
#            against the relay on one, with the same hops in front (budgets p50 <= 2.5x,
#            p99 <= 3x)
# Prints quivra-load's figures for each, the CPU and resident memory of every instance
# and of Redis over the run, the duels the instances' logs show crossing, and the load
# average (the figures mean little on a busy machine without it).
#
#   pg_virtualenv -t bench/server_cluster_load.sh [BUILD_DIR] [CLIENTS] [SECONDS]
#   (QV_CLUSTER_RUNS: the runs, "cross burst haproxy one" by default;
#    QV_LOAD_ARGS: more quivra-load options, say "--threads 1 --connect-parallel 1";
#    QV_NICE: scheduling priority of Redis, the instances and quivra-load, negative as root:
#    on a machine shared with other work it stands in for a machine of their own)
set -euo pipefail
build=${1:-build}
clients=${2:-1000}
seconds=${3:-30}
runs=${QV_CLUSTER_RUNS:-cross burst haproxy one}
[ -n "${PGHOST:-}${PGPORT:-}" ] || { echo "run it under pg_virtualenv -t" >&2; exit 1; }
# Ten thousand clients take that many descriptors here, a third of them in each instance
# and two each in HAProxy: lift the hard limit too where allowed (root with
# CAP_SYS_RESOURCE), which everything started below inherits.
ulimit -Hn 1048576 2>/dev/null || true
ulimit -n "$(ulimit -Hn)"
maxconn=$((clients + 100))
if [ $((maxconn * 2 + 100)) -gt "$(ulimit -n)" ]; then
  case " $runs " in *" haproxy "*|*" one "*)
    echo "HAProxy's runs left out: $clients clients need $((maxconn * 2 + 100)) descriptors, the limit is $(ulimit -n)"
    runs=$(printf '%s\n' $runs | grep -vx 'haproxy\|one' | tr '\n' ' ') ;;
  esac
fi

dir=$(mktemp -d)
pids=()
trap 'for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; wait 2>/dev/null || true; rm -rf "$dir"' EXIT
free_port() { python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'; }

redis=$(free_port)
nice=(nice -n "${QV_NICE:-0}")
"${nice[@]}" redis-server --port "$redis" --bind 127.0.0.1 --save '' --appendonly no --loglevel warning >"$dir/redis.log" 2>&1 &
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
  "${nice[@]}" "$build/quivra-server" --config "$dir/config.json" --tcp-port 0 --http-port 0 --admin-port 0 --db postgresql:// \
    --cluster "redis://127.0.0.1:$redis" >"$dir/s$i.out" 2>"$dir/s$i.err" &
  instancePids+=($!)
  pids+=($!)
  for _ in $(seq 300); do grep -q listening "$dir/s$i.out" 2>/dev/null && break; sleep 0.05; done
  ports+=("$(sed -n 's/.*tcp=\([0-9]*\).*/\1/p' "$dir/s$i.out")")
done
for _ in $(seq 200); do [ "$(redis-cli -p "$redis" pubsub channels 'quivra:bus:*' | wc -l)" = 3 ] && break; sleep 0.05; done

balancer=$(free_port)
one=$(free_port)
case " $runs " in *" haproxy "*|*" one "*)
{
  printf 'global\n  maxconn %s\ndefaults' "$maxconn"
  printf '\n  mode tcp\n  timeout connect 5s\n  timeout client 1h\n  timeout server 1h\n'
  printf 'frontend game\n  bind 127.0.0.1:%s\n  default_backend instances\nbackend instances\n  balance roundrobin\n' "$balancer"
  for i in 0 1 2; do printf '  server s%s 127.0.0.1:%s\n' "$i" "${ports[$i]}"; done
  printf 'frontend one\n  bind 127.0.0.1:%s\n  default_backend first\nbackend first\n  server s0 127.0.0.1:%s\n' "$one" "${ports[0]}"
} >"$dir/haproxy.cfg"
haproxy -db -f "$dir/haproxy.cfg" >"$dir/haproxy.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do python3 -c "import socket; socket.create_connection(('127.0.0.1', $balancer), 1)" 2>/dev/null && break; sleep 0.05; done
kill -0 "${pids[-1]}" 2>/dev/null || { cat "$dir/haproxy.log" >&2; exit 1; } ;;
esac

usage() {  # CPU seconds since the last call, cores over the last run, resident MiB: each instance, then Redis
  python3 - "$dir/usage" "${instancePids[@]}" "$redisPid" <<'PY'
import json, os, sys, time
state_path, pids = sys.argv[1], sys.argv[2:]
try:
    last = json.load(open(state_path))
except OSError:
    last = {"at": time.time(), "cpu": {}}
now, cpu = time.time(), {}
for n, pid in enumerate(pids):
    fields = open(f"/proc/{pid}/stat").read().rsplit(")", 1)[1].split()
    cpu[pid] = (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")
    rss = int(open(f"/proc/{pid}/statm").read().split()[1]) * os.sysconf("SC_PAGE_SIZE") / 2**20
    spent = cpu[pid] - last["cpu"].get(pid, 0)
    name = f"instance {n}" if n < len(pids) - 1 else "redis"
    print(f"  {name}: cpu {spent:.1f} s ({spent / (now - last['at']):.2f} cores), rss {rss:.0f} MiB")
json.dump({"at": now, "cpu": cpu}, open(state_path, "w"))
PY
}

crossed() { cat "$dir"/s*.err | grep -c "matched with a player on instance" || true; }
direct=$(IFS=,; echo "${ports[*]}")
status=0
usage >/dev/null
for run in $runs; do
  before=$(crossed)
  case $run in
    cross) echo "== $clients clients straight to the three instances, every duel across two"
           args=(--ports "$direct" --cross --budget-ms 15) ;;
    burst) echo "== $clients clients over the three instances asking for a duel at once"
           args=(--ports "$direct" --burst --budget-ms 15) ;;
    haproxy) echo "== $clients clients through HAProxy over three instances"
           args=(--port "$balancer") ;;
    one) echo "== $clients clients through HAProxy to instance 0 only (every duel on one instance)"
           args=(--port "$one" --pid "${instancePids[0]}") ;;
    *) echo "unknown run $run" >&2; exit 2 ;;
  esac
  "${nice[@]}" "$build/quivra-load" ${QV_LOAD_ARGS:-} "${args[@]}" --clients "$clients" --seconds "$seconds" || status=1
  echo "duels the instances saw cross: $(($(crossed) - before)) of $((clients / 2)); load average $(cut -d' ' -f1-3 /proc/loadavg)"
  usage
done
exit $status
