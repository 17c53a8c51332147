# Helpers for shell tests that run the interpreter on hostile inputs: a comparison that shows the
# difference, and a run that tells a crash, a hang or a sanitizer report from an ordinary exit.
# Sourced after setting bin (the interpreter) and work (a scratch directory); failures set fail=1.
fail=0

check() {  # NAME EXPECTED GOT
  if [ "$2" != "$3" ]; then
    echo "FAIL $1:"
    diff <(printf '%s\n' "$2") <(printf '%s\n' "$3") | head -40
    fail=1
  fi
}

# run_vkr NAME ARGS...: runs the interpreter with ARGS in the current directory, standard input
# from /dev/null, under a time limit (VKR_TIME_LIMIT seconds, default 120). Leaves its standard
# output in $work/out, its standard error in $work/err and its exit status in status. An end by a
# signal or by the time limit, or a sanitizer report, is a failure whatever the case expects.
run_vkr() {
  local name=$1
  shift
  timeout -k 5 "${VKR_TIME_LIMIT:-120}" "$bin" "$@" </dev/null >"$work/out" 2>"$work/err"
  status=$?
  if [ "$status" -ge 124 ]; then
    echo "FAIL $name: ended by a signal or the time limit (status $status)"
    head -c 2000 "$work/err"
    fail=1
  elif grep -q -e 'Sanitizer' -e 'runtime error:' "$work/err"; then
    echo "FAIL $name: sanitizer report"
    head -c 4000 "$work/err"
    fail=1
  fi
}
