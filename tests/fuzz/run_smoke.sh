#!/usr/bin/env bash
# Runs every fuzz harness of a build for a fixed number of executions from its seed corpus;
# fails on the first crash, leak or sanitizer report (the input is kept in the build dir).
#   tests/fuzz/run_smoke.sh <build dir> [executions per harness]
set -euo pipefail
build=$(cd "${1:?usage: run_smoke.sh <build dir> [runs]}" && pwd)
runs=${2:-20000}
here=$(cd "$(dirname "$0")" && pwd)
status=0
scratch=
trap 'rm -rf "$scratch"' EXIT
for fuzzer in "$build"/fuzz/qv_fuzz_*; do
  name=${fuzzer##*/qv_fuzz_}
  if [ ! -d "$here/corpus/$name" ]; then
    echo "fuzz smoke: $name has no seeds in tests/fuzz/corpus/$name" >&2
    status=1
    continue
  fi
  # New inputs go to a scratch corpus, so the seeds in the tree stay as they are. The
  # time-out is generous: a loaded machine has been seen to stall every process at once
  # for minutes, and a hang still fails the run.
  scratch=$(mktemp -d)
  echo "fuzz smoke: $name ($runs runs)"
  if ! (cd "$build/fuzz" && "$fuzzer" -runs="$runs" -seed=1 -max_len=16384 -timeout=300 \
          -rss_limit_mb=4096 -print_final_stats=1 -artifact_prefix="$build/fuzz/$name-" \
          "$scratch" "$here/corpus/$name" 2>"$build/fuzz/$name.log"); then
    echo "fuzz smoke: $name FAILED; see $build/fuzz/$name.log" >&2
    tail -40 "$build/fuzz/$name.log" >&2
    status=1
  fi
  rm -rf "$scratch"
done
exit $status
