#!/usr/bin/env bash
# Script-test runner: runs each tests/scripts/**/*.vkr and compares its standard output and exit
# status with the "# expect:", "# expect-exit:" and "# args:" comments written in the script.
#
#   tests/run_scripts.sh path/to/velkaro [script.vkr ...]
#
# Without script paths every script under tests/scripts runs. Each one runs alone in a fresh
# temporary directory holding only a copy of itself, with standard input from /dev/null and a
# 30 s limit (times VELKARO_TIME_SCALE), so runs can't see each other's files and several runners
# can share a machine.
# VELKARO_TEST_JOBS sets how many scripts run at once (default: the number of cores).
set -u

if [ $# -lt 1 ]; then
  echo "usage: $0 path/to/velkaro [script.vkr ...]" >&2
  exit 2
fi
velkaro=$(realpath -- "$1")
shift
if [ ! -x "$velkaro" ] || [ -d "$velkaro" ]; then
  echo "run_scripts: $velkaro is no executable" >&2
  exit 2
fi

if [ $# -gt 0 ]; then
  scripts=("$@")
else
  scripts_dir=$(dirname -- "$0")/scripts
  mapfile -t scripts < <(find "$scripts_dir" -type f -name '*.vkr' | LC_ALL=C sort)
fi
jobs=${VELKARO_TEST_JOBS:-$(nproc 2>/dev/null || echo 2)}
# VELKARO_TIME_SCALE stretches the limit for slower (sanitizer) builds.
time_limit=$((30 * ${VELKARO_TIME_SCALE:-1}))

work=$(mktemp -d "${TMPDIR:-/tmp}/velkaro-scripts.XXXXXX")
trap 'rm -rf -- "$work"' EXIT
trap 'kill $(jobs -p) 2>/dev/null; exit 130' INT TERM

# Prints the value of the first "# NAME: value" comment line of a script, or nothing.
directive() {
  awk -v name="$1" '
    match($0, "^[ \t]*# " name ":") {
      value = substr($0, RLENGTH + 1); sub(/^[ \t]+/, "", value); sub(/[ \t\r]+$/, "", value)
      print value; exit
    }' "$2"
}

# Runs script $2 in the directory $1 and leaves there either "passed" or "report".
run_one() {
  local dir=$1 script=$2 name want_exit args status
  name=$(basename -- "$script")
  mkdir -p "$dir/run"
  cp -- "$script" "$dir/run/$name"

  # Each "# expect: TEXT" line is one expected output line; the one blank after the colon
  # is not part of TEXT, and "# expect:" alone stands for an empty line.
  awk 'match($0, /^[ \t]*# expect:/) {
         text = substr($0, RLENGTH + 1); sub(/^ /, "", text); print text
       }' "$script" >"$dir/expected"
  want_exit=$(directive expect-exit "$script")
  want_exit=${want_exit:-0}
  args=$(directive args "$script")

  # The extra words are split on blanks, with no file-name expansion.
  # shellcheck disable=SC2086
  (
    set -f
    cd "$dir/run" &&
      exec timeout -k 5 "$time_limit" "$velkaro" $args "$name" </dev/null >"$dir/stdout" 2>"$dir/stderr"
  )
  status=$?

  if diff -u --label "expected" --label "actual" "$dir/expected" "$dir/stdout" >"$dir/diff" &&
    [ "$status" = "$want_exit" ]; then
    : >"$dir/passed"
    return
  fi
  {
    local why="output differs"
    if [ "$status" = 124 ]; then
      why="timed out after ${time_limit} s"
    elif [ "$status" != "$want_exit" ]; then
      why="exit status $status, expected $want_exit"
      [ -s "$dir/diff" ] && why="$why; output differs"
    fi
    echo "FAIL $script: $why"
    cat "$dir/diff"
  } >"$dir/report"
}

running=0
for i in "${!scripts[@]}"; do
  run_one "$work/$i" "${scripts[$i]}" &
  running=$((running + 1))
  if [ "$running" -ge "$jobs" ]; then
    wait -n
    running=$((running - 1))
  fi
done
wait

passed=0
failed=0
for i in "${!scripts[@]}"; do
  if [ -e "$work/$i/passed" ]; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    if [ -e "$work/$i/report" ]; then
      cat "$work/$i/report"
    else
      echo "FAIL ${scripts[$i]}: the runner could not run it"
    fi
  fi
done
echo "scripts: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
