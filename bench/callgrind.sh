#!/usr/bin/env bash
# Instructions per unit of work, counted by valgrind's callgrind: per call of a one-parameter
# recursive function (fib) and per pass of the inner body of the loops benchmark. Each figure is
# the difference between two runs of one program at two sizes, divided by the difference in units,
# so start-up, compilation and exit cancel out. Python 3 and Lua 5.4 are counted the same way for
# scale.
#
#   bench/callgrind.sh [path/to/velkaro]
#
# Exits 1 when a program prints a wrong result; the limits are reported, not enforced.
set -euo pipefail
velkaro=$(realpath -- "${1:-build/velkaro}")
call_limit=700
pass_limit=600
# Sizes: fib's argument, and the inner bound of the loops program (the outer bound stays 100).
fib_small=18 fib_large=22
inner_small=200 inner_large=1000
outer=100

work=$(mktemp -d)
trap 'rm -rf -- "$work"' EXIT
command -v valgrind >/dev/null || { echo "valgrind is not installed" >&2; exit 2; }
# Python's own executable: a version manager may put a script in front of it on the PATH, and
# valgrind would count that script's shell instead.
python=$(python3 -c 'import sys; print(sys.executable)')

# Calls fib(n) makes: 1 for n < 2, else 1 + calls(n - 1) + calls(n - 2).
fib_calls() {
  awk -v n="$1" 'BEGIN { a = 1; b = 1; for (i = 2; i <= n; i++) { c = 1 + a + b; a = b; b = c } print b }'
}
fib_value() {
  awk -v n="$1" 'BEGIN { a = 0; b = 1; for (i = 0; i < n; i++) { c = a + b; a = b; b = c } print a }'
}
loops_total() {
  awk -v o="$outer" -v n="$1" 'BEGIN { t = 0; for (i = 0; i < o; i++) for (j = 0; j < n; j++) t += (i * j) % 7; print t }'
}

# Writes the fib and loops programs of one size in the three languages, as the benchmarks write them.
write_programs() {
  local n=$1 inner=$2
  printf 'func fib n:\n    if n < 2:\n        return n\n    return (!fib n - 1) + (!fib n - 2)\n!print !fib %d\n' \
    "$n" >"$work/fib_$n.vkr"
  printf 'def fib(n):\n    if n < 2:\n        return n\n    return fib(n - 1) + fib(n - 2)\n\n\nprint(fib(%d))\n' \
    "$n" >"$work/fib_$n.py"
  printf 'local function fib(n)\n  if n < 2 then return n end\n  return fib(n - 1) + fib(n - 2)\nend\n\nprint(fib(%d))\n' \
    "$n" >"$work/fib_$n.lua"
  printf 'total = 0\ni = 0\nwhile i < %d:\n    j = 0\n    while j < %d:\n        total = total + (i * j) %% 7\n        j = j + 1\n    i = i + 1\n!print total\n' \
    "$outer" "$inner" >"$work/loops_$inner.vkr"
  printf 'total = 0\ni = 0\nwhile i < %d:\n    j = 0\n    while j < %d:\n        total = total + (i * j) %% 7\n        j = j + 1\n    i = i + 1\nprint(total)\n' \
    "$outer" "$inner" >"$work/loops_$inner.py"
  printf 'local total = 0\nlocal i = 0\nwhile i < %d do\n  local j = 0\n  while j < %d do\n    total = total + (i * j) %% 7\n    j = j + 1\n  end\n  i = i + 1\nend\nprint(total)\n' \
    "$outer" "$inner" >"$work/loops_$inner.lua"
}
write_programs "$fib_small" "$inner_small"
write_programs "$fib_large" "$inner_large"

# Instructions executed by one run (every thread). It runs in a subshell, so a wrong result is
# marked by a file.
instructions() {
  local expected=$1; shift
  local out log="$work/callgrind.log"
  out=$(cd "$work" && valgrind --tool=callgrind --callgrind-out-file=/dev/null "$@" 2>"$log")
  if [ "$out" != "$expected" ]; then
    echo "FAIL: $* printed '$out', not '$expected'" >&2
    touch "$work/failed"
  fi
  sed -nE 's/^==[0-9]+== Collected : ([0-9]+).*/\1/p' "$log"
}

# Prints instructions per unit for one interpreter and one pair of programs.
per_unit() {
  local label=$1 units=$2 small_expected=$3 large_expected=$4 small=$5 large=$6; shift 6
  local i_small i_large
  i_small=$(instructions "$small_expected" "$@" "$small")
  i_large=$(instructions "$large_expected" "$@" "$large")
  awk -v a="$i_small" -v b="$i_large" -v u="$units" -v l="$label" \
    'BEGIN { printf "  %-8s %8.0f  (%d and %d instructions)\n", l, (b - a) / u, a, b }'
}

calls=$(( $(fib_calls "$fib_large") - $(fib_calls "$fib_small") ))
passes=$(( outer * (inner_large - inner_small) ))
fib_s=$(fib_value "$fib_small") fib_l=$(fib_value "$fib_large")
loops_s=$(loops_total "$inner_small") loops_l=$(loops_total "$inner_large")

echo "instructions per call of fib, fib $fib_small against fib $fib_large ($calls calls apart):"
per_unit velkaro "$calls" "$fib_s" "$fib_l" "fib_$fib_small.vkr" "fib_$fib_large.vkr" "$velkaro" | tee "$work/call"
per_unit python "$calls" "$fib_s" "$fib_l" "fib_$fib_small.py" "fib_$fib_large.py" "$python"
per_unit lua "$calls" "$fib_s" "$fib_l" "fib_$fib_small.lua" "fib_$fib_large.lua" lua5.4
echo "instructions per pass of the loops body, $outer x $inner_small against $outer x $inner_large" \
  "($passes passes apart):"
per_unit velkaro "$passes" "$loops_s" "$loops_l" "loops_$inner_small.vkr" "loops_$inner_large.vkr" "$velkaro" | tee "$work/pass"
per_unit python "$passes" "$loops_s" "$loops_l" "loops_$inner_small.py" "loops_$inner_large.py" "$python"
per_unit lua "$passes" "$loops_s" "$loops_l" "loops_$inner_small.lua" "loops_$inner_large.lua" lua5.4

verdict() { awk -v v="$1" -v l="$2" 'BEGIN { print (v <= l ? "met" : "missed") }'; }
per_call=$(awk '{ print $2 }' "$work/call")
per_pass=$(awk '{ print $2 }' "$work/pass")
echo "velkaro per call: $per_call (limit $call_limit, $(verdict "$per_call" "$call_limit"));" \
  "per loop pass: $per_pass (limit $pass_limit, $(verdict "$per_pass" "$pass_limit"))"
[ ! -e "$work/failed" ]
