#!/usr/bin/env bash
# Every built-in called with every sequence of 0 to 3 arguments of every kind a script can make
# (builtin_calls.vkr beside this file builds the calls from the interpreter's own list), in an
# empty scratch directory: the run must end normally, and every failing call must report one of
# the error types the built-ins use.
set -u
bin=$(readlink -f "$1")
here=$(dirname "$(readlink -f "$0")")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/run"
cd "$work/run" || exit 1
# shellcheck source=lib/checks.bash
source "$here/lib/checks.bash"

cp "$here/builtin_calls.vkr" .
VKR_TIME_LIMIT=500 run_vkr "built-in calls" builtin_calls.vkr
check "built-in calls: status" 0 "$status"
grep -a 'odd:' "$work/out" && { echo "FAIL built-in calls: failures of unknown types"; fail=1; }
summary=$(grep -a -o 'names: [0-9]* calls: [0-9]*' "$work/out")
names=$(echo "$summary" | awk '{print $2}')
calls=$(echo "$summary" | awk '{print $4}')
if [ -z "$names" ] || [ "$names" -lt 1 ]; then
  echo "FAIL built-in calls: no summary, or no names: '$summary'"
  fail=1
else
  # four names are left out; each other name gets 1 + 11 + 11^2 + 11^3 calls
  check "built-in calls: every call made" "$(((names - 4) * 1464))" "$calls"
fi
exit "$fail"
