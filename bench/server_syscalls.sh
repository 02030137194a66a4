#!/usr/bin/env bash
# System calls quivra-server makes per relayed aim or shot under quivra-load, over a
# window of steady duelling (every client matched, the counting started a few seconds
# later): perf counts every system call of every server thread, the server's own
# quivra_relays_total counts the relays; the commonest calls are counted by name too
# (perf's tracepoints, which unlike strace do not slow the server down).
#
#   bench/server_syscalls.sh BUILD_DIR [CLIENTS (10000)] [WINDOW_SECONDS (10)] [SETTINGS]
#   bench/server_syscalls.sh build 10000 10 '"spinMicroseconds": 100, "threads": 4'
#
# SETTINGS are top-level settings members added to the load settings. Needs perf (as root,
# or with kernel.perf_event_paranoid ≤ 1) and curl.
set -euo pipefail
B=$(cd "${1:?usage: server_syscalls.sh BUILD_DIR [CLIENTS] [WINDOW_SECONDS] [SETTINGS]}" && pwd)
clients=${2:-10000}
window=${3:-10}
settings=${4:-}
dir=$(mktemp -d /tmp/quivra-syscalls-XXXXXX)
server=
load=
cleanup() {
  [ -n "$load" ] && kill "$load" 2>/dev/null || true
  [ -n "$server" ] && kill "$server" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$dir"
}
trap cleanup EXIT

# The load tool's settings: the per-address caps lifted, nothing timing out while the crowd gathers.
cat > "$dir/settings.json" <<JSON
{"logLevel": "warn", ${settings:+$settings,}
 "game": {"maxConnectionsPerAddress": 1000000, "newIdentitiesPerMinute": 100000000, "maxConnections": 1000000,
          "matchWaitMs": 3600000, "readyTimeoutMs": 3600000, "loginTimeoutMs": 3600000}}
JSON
"$B/quivra-server" --config "$dir/settings.json" --tcp-port 0 --http-port 0 --admin-port 0 \
  --db "sqlite:$dir/q.db" > "$dir/server.out" 2> "$dir/server.err" &
server=$!
for _ in $(seq 100); do grep -q listening "$dir/server.out" 2>/dev/null && break; sleep 0.1; done
tcp=$(grep -o 'tcp=[0-9]*' "$dir/server.out" | cut -d= -f2)
admin=$(grep -o 'admin=[0-9]*' "$dir/server.out" | cut -d= -f2)
[ -n "$tcp" ] || { cat "$dir/server.err" >&2; exit 1; }

metric() { curl -s "http://127.0.0.1:$admin/metrics" | awk -v m="$1" '$1 ~ "^"m {s += $2} END {printf "%d", s}'; }

"$B/quivra-load" --port "$tcp" --pid "$server" --clients "$clients" --seconds $((window * 2 + 20)) > "$dir/load.out" 2>&1 &
load=$!
until [ "$(metric quivra_duels_running)" -ge $((clients / 2)) ]; do
  kill -0 "$load" 2>/dev/null || { cat "$dir/load.out" >&2; exit 1; }
  sleep 1
done
sleep 5
r0=$(metric 'quivra_relays_total')
names="recvfrom sendto epoll_wait epoll_ctl futex write read timerfd_settime"
events="raw_syscalls:sys_enter"
for n in $names; do events="$events,syscalls:sys_enter_$n"; done
perf stat -x, -e "$events" -p "$server" -- sleep "$window" 2> "$dir/perf.txt"
r1=$(metric 'quivra_relays_total')
relays=$((r1 - r0))
echo "clients $clients, settings {${settings}}, load $(cut -d' ' -f1-3 /proc/loadavg)"
awk -F, -v r="$relays" -v w="$window" '
  $3 == "raw_syscalls:sys_enter" {total = $1}
  $3 ~ /^syscalls:sys_enter_/ {sub("syscalls:sys_enter_", "", $3); named[$3] = $1}
  END {
    printf "system calls %d, relays %d in %d s (%.0f a second): %.2f system calls a relay\n", total, r, w, r / w, total / r
    for (n in named) if (named[n] > 0) printf "  %-16s %.2f a relay\n", n, named[n] / r
  }' "$dir/perf.txt"
