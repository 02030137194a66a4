#!/usr/bin/env bash
# Runs one headless script against a fresh profile.
#   run_script.sh QUIVRA SCRIPT WORKDIR [GAME OPTION…]
# Options for the game come from the script's "# args:" lines, then any given here;
# "# expect-status: N" says which exit status passes (default 0).
set -u
quivra=$1 script=$2 work=$3
shift 3
extra=("$@")
rm -rf "$work" && mkdir -p "$work"
args=()
while IFS= read -r line; do
  case "$line" in
    "# args:"*) read -r -a more <<<"${line#\# args:}"; args+=("${more[@]}") ;;
  esac
done <"$script"
want=$(sed -n 's/^# expect-status: *\([0-9]*\).*/\1/p' "$script" | head -n1)
want=${want:-0}
cd "$work" || exit 2
"$quivra" --headless --data-dir "$work/profile" --script "$script" "${args[@]}" "${extra[@]}"
status=$?
if [ "$status" -ne "$want" ]; then
  echo "run_script: $script ended with status $status, expected $want" >&2
  exit 1
fi
exit 0
