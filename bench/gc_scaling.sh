#!/usr/bin/env bash
# Collections stay amortised: building a list of N items (in a function and in the script) takes
# time linear in N, and a loop holding 2,000,000 live values spends a small share collecting.
# Usage: bench/gc_scaling.sh path/to/velkaro
set -euo pipefail
vkr=$(readlink -f "$1")
tmp=$(mktemp -d); trap 'rm -rf "$tmp"' EXIT
cd "$tmp"
# Processor time (user + system) of a run: unlike elapsed time, other programs sharing the
# machine do not change it.
seconds() {
  local TIMEFORMAT='%U %S' t
  t=$( { time "$@" >/dev/null 2>&1; } 2>&1 )
  echo "${t% *} + ${t#* }" | bc -l
}
build_main() { printf 'items = []\nfor (!range %d) -> i:\n    items = !append items, i\n!print (!len items)\n' "$1" > main_$1.vkr; }
build_func() {
  printf 'func build n:\n    items = []\n    for (!range n) -> i:\n        items = !append items, i\n    return !len items\n!print (!build %d)\n' "$1" > func_$1.vkr
}
status=0
for kind in main func; do
  build_$kind 200000; build_$kind 400000
  t1=$(seconds "$vkr" ${kind}_200000.vkr); t2=$(seconds "$vkr" ${kind}_400000.vkr)
  ratio=$(echo "$t2 / $t1" | bc -l)
  printf '%-6s 200000 items: %.3f s   400000 items: %.3f s   ratio %.2f (limit 2.5)\n' "$kind" "$t1" "$t2" "$ratio"
  if (( $(echo "$ratio > 2.5" | bc -l) )); then status=1; fi
done
# 2,000,000 live values (a list of 2,000,000 ints), then 1,000,000 lines of work.
printf 'live = []\nfor (!range 2000000) -> i:\n    live = !append live, i\nn = 0\nwhile n < 1000000:\n    n = n + 1\n!print n\n' > hold.vkr
# The interpreter reports the processor time it spent collecting and its whole processor time.
stats=$(VELKARO_GC_STATS=1 "$vkr" hold.vkr 2>&1 >/dev/null | grep collections)
spent=$(echo "$stats" | sed -E 's/.*, ([0-9.]+) s of ([0-9.]+) s.*/\1/')
total=$(echo "$stats" | sed -E 's/.*, ([0-9.]+) s of ([0-9.]+) s.*/\2/')
share=$(echo "$spent / $total" | bc -l)
printf 'holding 2000000 values over 1000000 lines: %s, share %.2f (limit 0.25)\n' "$stats" "$share"
if (( $(echo "$share > 0.25" | bc -l) )); then status=1; fi
exit $status
