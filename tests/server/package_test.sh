#!/usr/bin/env bash
# The Debian package: it builds, lintian finds no error in it, systemd accepts
# its unit, and it installs, runs with its installed settings and goes away again.
#   package_test.sh SOURCE_DIR BUILD_DIR
# Installing touches the machine: it runs as root (CI), and skips that part with a
# message elsewhere, or where a quivra-server package was installed before the test.
set -euo pipefail
src=$1 build=$2
work=$(mktemp -d /tmp/quivra-package-test-XXXXXX)
server_pid=""
installed_here=""
cleanup() {
  [ -n "$server_pid" ] && kill -INT "$server_pid" 2>/dev/null && wait "$server_pid" 2>/dev/null
  [ -n "$installed_here" ] && dpkg_retry -P quivra-server >/dev/null 2>&1
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "package_test: $*" >&2; exit 1; }
need() {
  command -v "$1" >/dev/null && return 0
  [ "${CI:-}" = true ] && fail "$1 is missing (scripts/setup installs it)"
  echo "package_test: $1 is not installed; skipped ([  SKIPPED ])"
  exit 0
}
# Another dpkg or apt run on the machine holds the lock for a while: wait it out.
dpkg_retry() {
  for _ in $(seq 120); do
    if out=$(dpkg "$@" 2>&1); then echo "$out"; return 0; fi
    grep -q "lock" <<<"$out" || { echo "$out" >&2; return 1; }
    sleep 1
  done
  echo "$out" >&2
  return 1
}
need cpack
need dpkg-shlibdeps
need lintian
need systemd-analyze

deb=$("$src/scripts/package" "$build" "$work/dist") || fail "scripts/package failed"
[ -f "$deb" ] || fail "no package made"
case "$(basename "$deb")" in quivra-server_*_amd64.deb) ;; *) fail "unexpected package name $deb" ;; esac
dpkg-deb --info "$deb" >"$work/info"
grep -q '^ Depends:.*libc6' "$work/info" || fail "no shared library dependencies: $(cat "$work/info")"
grep -q 'libprometheus-cpp-core' "$work/info" || fail "prometheus-cpp is not a dependency: $(cat "$work/info")"
[ "$(dpkg-deb --ctrl-tarfile "$deb" | tar -xO ./conffiles)" = /etc/quivra-server/quivra-server.json ] ||
  fail "the settings are not a conffile"
dpkg-deb --contents "$deb" >"$work/contents"
for f in ./usr/bin/quivra-server ./etc/quivra-server/quivra-server.json ./lib/systemd/system/quivra-server.service \
  ./usr/share/doc/quivra-server/copyright; do
  grep -q " $f\$" "$work/contents" || fail "$f is not in the package"
done

# --fail-on error: warnings (no manual page, say) do not fail the package.
lintian --fail-on error --tag-display-limit 0 "$deb" >"$work/lintian" 2>&1 || { cat "$work/lintian" >&2; fail "lintian found errors"; }
grep '^E:' "$work/lintian" && fail "lintian errors"

# The unit as installed, beside the program it starts.
root="$work/root"
dpkg-deb -x "$deb" "$root"
unit="$root/lib/systemd/system/quivra-server.service"
sed "s|ExecStart=/usr/bin/quivra-server|ExecStart=$root/usr/bin/quivra-server|" "$unit" >"$work/quivra-server.service"
systemd-analyze verify "$work/quivra-server.service" >"$work/verify" 2>&1 || { cat "$work/verify" >&2; fail "systemd-analyze rejects the unit"; }
grep -q "quivra-server.service" "$work/verify" && { cat "$work/verify" >&2; fail "systemd-analyze warns about the unit"; }
for key in DynamicUser=yes StateDirectory=quivra-server LimitNOFILE= Restart=on-failure NoNewPrivileges=yes \
  ProtectSystem=strict ProtectHome=yes PrivateTmp=yes RestrictAddressFamilies=; do
  grep -q "^$key" "$unit" || fail "the unit has no $key"
done

if [ "$(id -u)" -ne 0 ]; then
  [ "${CI:-}" = true ] && fail "CI runs as root to install the package"
  echo "package_test: not root, so the package was built and checked but not installed ([  SKIPPED ] install)"
  exit 0
fi
# One install at a time on a machine where several builds run their tests.
exec 9>/tmp/quivra-server-package-test.lock
flock 9
if dpkg-query -W -f='${Status}' quivra-server 2>/dev/null | grep -q "install ok installed"; then
  [ "${CI:-}" = true ] && fail "a quivra-server package is installed already"
  echo "package_test: a quivra-server package is installed on this machine; left alone ([  SKIPPED ] install)"
  exit 0
fi
installed_here=1
dpkg_retry -i "$deb" >"$work/install" || fail "dpkg -i failed: $(cat "$work/install")"
[ -x /usr/bin/quivra-server ] || fail "no /usr/bin/quivra-server after dpkg -i"
grep -q '"database": "sqlite:/var/lib/quivra-server/quivra.db"' /etc/quivra-server/quivra-server.json ||
  fail "the installed settings do not keep the database in the state directory"
systemd-analyze verify /lib/systemd/system/quivra-server.service >"$work/verify-installed" 2>&1 ||
  { cat "$work/verify-installed" >&2; fail "systemd-analyze rejects the installed unit"; }

# The installed program with the installed settings, on free ports and a database of its own.
/usr/bin/quivra-server --config /etc/quivra-server/quivra-server.json --tcp-port 0 --http-port 0 --admin-port 0 \
  --db "sqlite:$work/quivra.db" >"$work/server.out" 2>"$work/server.log" &
server_pid=$!
start=""
for _ in $(seq 300); do
  start=$(grep -m1 '^quivra-server listening' "$work/server.out" 2>/dev/null || true)
  [ -n "$start" ] && break
  kill -0 "$server_pid" 2>/dev/null || break
  sleep 0.1
done
[ -n "$start" ] || fail "the installed server did not start: $(cat "$work/server.log")"
http=$(sed -n 's/.* http=\([0-9]*\).*/\1/p' <<<"$start")
admin=$(sed -n 's/.* admin=\([0-9]*\).*/\1/p' <<<"$start")
python3 - "$http" "$admin" <<'PY' || fail "the installed server does not answer"
import sys, urllib.request
http, admin = sys.argv[1], sys.argv[2]
health = urllib.request.urlopen(f"http://127.0.0.1:{http}/game-api/health", timeout=10).read().decode()
assert '"ok"' in health or "success" in health, health
assert urllib.request.urlopen(f"http://127.0.0.1:{admin}/ready", timeout=10).status == 200
metrics = urllib.request.urlopen(f"http://127.0.0.1:{admin}/metrics", timeout=10).read().decode()
assert "quivra_http_requests_total" in metrics, metrics[:500]
PY
kill -TERM "$server_pid"
wait "$server_pid" || fail "the installed server did not exit cleanly on SIGTERM"
server_pid=""

dpkg_retry -r quivra-server >"$work/remove" || fail "dpkg -r failed: $(cat "$work/remove")"
[ ! -e /usr/bin/quivra-server ] || fail "/usr/bin/quivra-server is left after dpkg -r"
[ ! -e /lib/systemd/system/quivra-server.service ] || fail "the unit is left after dpkg -r"
# A removed package keeps its conffile until it is purged.
[ -f /etc/quivra-server/quivra-server.json ] || fail "dpkg -r took the operator's settings"
dpkg_retry -P quivra-server >"$work/purge" || fail "dpkg -P failed: $(cat "$work/purge")"
installed_here=""
[ ! -e /etc/quivra-server ] || fail "/etc/quivra-server is left after dpkg -P"
echo "package_test: $(basename "$deb") built, checked, installed, run and removed"
