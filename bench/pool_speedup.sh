#!/usr/bin/env bash
# Pool speed-up: the same CPU-bound block over the same list, once as a pool statement and once
# in a for loop, timed with the release binary (the best of several runs each: on a shared machine
# other load only ever adds time).
#
#   bench/pool_speedup.sh [path/to/velkaro]     RUNS (default 5) sets the runs per form
#
# Prints both times (wall and processor), the wall ratio pool/for and the worker count; exits 1
# when the host runs at least two threads at once and the pool takes more than 0.6 of the loop's
# wall time, or when the two forms disagree on the result. The processor times show whether the
# pool does more work than the loop; only the wall times show the parallelism, so run it on a
# quiet machine. For scale it also times two separate programs each running the loop over half
# the list at once: no pool can beat what the machine gives two independent programs.
set -u
velkaro=$(realpath -- "${1:-build/velkaro}")
runs=${RUNS:-5}
limit=0.6
work=$(mktemp -d)
trap 'rm -rf -- "$work"' EXIT

# The work per member: a loop of arithmetic on ints, no output, no host calls, sized so that the
# for loop takes most of a second and start-up is a small part of every figure.
block='    acc = 0
    k = 0
    while k < 1000000:
        acc = (acc + k * x) % 1000003
        k = k + 1
    y = acc'
prologue='data = []
for (!range 16) -> i:
    data = !append data, i'

printf '%s\npool data -> x, out <- y:\n%s\n!print out\n' "$prologue" "$block" >"$work/pool.vkr"
printf '%s\nout = []\nfor data -> x:\n%s\n    out = !append out, y\n!print out\n' \
  "$prologue" "$block" >"$work/for.vkr"
# The machine's own ceiling: the loop over half the list, run as two separate programs at once.
sed 's/!range 16/!range 8/' "$work/for.vkr" >"$work/half.vkr"
printf '#!/usr/bin/env bash\n"%s" half.vkr >half1.out & "%s" half.vkr >half2.out; wait\n' \
  "$velkaro" "$velkaro" >"$work/two.sh"

# Appends "wall user system" of one run of a script to $work/<name>.times; its output goes to
# $work/<name>.out.
run_once() {
  if [ "$1" = two ]; then
    { time (cd "$work" && bash two.sh); } 2>>"$work/two.times"
  else
    { time (cd "$work" && "$velkaro" "$1.vkr" >"$1.out"); } 2>>"$work/$1.times"
  fi
}

# The smallest of the numbers on standard input, one a line.
least() {
  sort -g | awk 'NR == 1 {printf "%.3f", $1}'
}

# Best wall time and best processor time (user + system, all threads) of a script's runs.
best() {
  printf '%s %s\n' "$(awk '{print $1}' "$work/$1.times" | least)" \
    "$(awk '{print $2 + $3}' "$work/$1.times" | least)"
}

# The two forms take turns, so a change in the machine's load touches both alike.
TIMEFORMAT='%R %U %S'
for ((r = 0; r < runs; r++)); do
  run_once pool
  run_once for
  run_once two
done
read -r t_pool c_pool < <(best pool)
read -r t_for c_for < <(best for)
read -r t_two c_two < <(best two)
workers=$(getconf _NPROCESSORS_ONLN)
ratio=$(awk -v p="$t_pool" -v f="$t_for" 'BEGIN {printf "%.2f", p / f}')
echo "workers: $workers"
echo "for:  ${t_for} s wall, ${c_for} s processor"
echo "pool: ${t_pool} s wall, ${c_pool} s processor"
echo "two separate programs, half the list each: ${t_two} s wall, ${c_two} s processor"
echo "pool/for wall: $ratio (limit $limit); two programs/for: $(awk -v p="$t_two" -v f="$t_for" 'BEGIN {printf "%.2f", p / f}')"

if ! cmp -s "$work/pool.out" "$work/for.out"; then
  echo "FAIL: the pool and the loop give different results"
  exit 1
fi
if [ "$workers" -ge 2 ] && awk -v r="$ratio" -v l="$limit" 'BEGIN {exit !(r > l)}'; then
  echo "FAIL: the pool is not fast enough"
  exit 1
fi
