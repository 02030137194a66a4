#!/usr/bin/env bash
# Runs one of the web build's tests:   run.sh WEB_BUILD_DIR QUIVRA_SERVER WHAT
#   WHAT: registry (the component check, in node) or a tests/web/*.test.mjs file.
# Without the web build, node, Chromium or puppeteer-core (scripts/setup-web) the test
# is skipped (status 77) on a developer's machine and fails in CI.
set -u
here=$(cd "$(dirname "$0")" && pwd)
web=$1 server=$2 what=$3
missing=""
command -v node >/dev/null 2>&1 || missing+=" node"
[ -x "${QV_CHROMIUM:-/usr/bin/chromium}" ] || missing+=" chromium"
[ -f "$web/play/index.html" ] && [ -f "$web/play/sw.js" ] || missing+=" $web/play (the web build)"
[ -f "$web/qv_registry_check.js" ] || missing+=" $web/qv_registry_check.js"
[ -d "$here/node_modules/puppeteer-core" ] || missing+=" puppeteer-core (npm ci in tests/web)"
if [ -n "$missing" ]; then
  echo "web test $what: missing$missing; run scripts/setup-web and the web build (README)" >&2
  [ "${CI:-}" = "true" ] && exit 1
  exit 77
fi
case "$what" in
  registry) exec node "$web/qv_registry_check.js" "$here/../../content" ;;
  *) QV_SERVER=$server QV_PLAY_DIR=$web/play exec node --test --test-concurrency=1 "$here/$what" ;;
esac
