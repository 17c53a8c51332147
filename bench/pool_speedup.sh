#!/usr/bin/env bash
# Pool speed-up: the same CPU-bound block over the same list, once as a pool statement and once
# in a for loop, timed with the release binary (medians of several runs each).
#
#   bench/pool_speedup.sh [path/to/velkaro]     RUNS (default 5) sets the runs per form
#
# Prints both times (wall and processor), the wall ratio pool/for and the worker count; exits 1
# when the host runs at least two threads at once and the pool takes more than 0.6 of the loop's
# wall time, or when the two forms disagree on the result. The processor times show whether the
# pool does more work than the loop; only the wall times show the parallelism, so run it on a
# quiet machine.
set -u
velkaro=$(realpath -- "${1:-build/velkaro}")
runs=${RUNS:-5}
limit=0.6
work=$(mktemp -d)
trap 'rm -rf -- "$work"' EXIT

# The work per member: a loop of arithmetic on ints, no output, no host calls.
block='    acc = 0
    k = 0
    while k < 100000:
        acc = (acc + k * x) % 1000003
        k = k + 1
    y = acc'
prologue='data = []
for (!range 16) -> i:
    data = !append data, i'

printf '%s\npool data -> x, out <- y:\n%s\n!print out\n' "$prologue" "$block" >"$work/pool.vkr"
printf '%s\nout = []\nfor data -> x:\n%s\n    out = !append out, y\n!print out\n' \
  "$prologue" "$block" >"$work/for.vkr"

# Runs a script `runs` times (its output goes to $work/<name>.out) and prints the median wall
# time and the median processor time (user + system, all threads) in seconds.
median_seconds() {
  local name=$1 r
  : >"$work/$name.times"
  for ((r = 0; r < runs; r++)); do
    { time (cd "$work" && "$velkaro" "$name.vkr" >"$name.out"); } 2>>"$work/$name.times"
  done
  printf '%s %s\n' "$(awk '{print $1}' "$work/$name.times" | median)" \
    "$(awk '{print $2 + $3}' "$work/$name.times" | median)"
}

# The median of the numbers on standard input, one a line.
median() {
  sort -g | awk '{v[NR] = $1} END {printf "%.3f", v[int((NR + 1) / 2)]}'
}

TIMEFORMAT='%R %U %S'
read -r t_pool c_pool < <(median_seconds pool)
read -r t_for c_for < <(median_seconds for)
workers=$(getconf _NPROCESSORS_ONLN)
ratio=$(awk -v p="$t_pool" -v f="$t_for" 'BEGIN {printf "%.2f", p / f}')
echo "workers: $workers"
echo "for:  ${t_for} s wall, ${c_for} s processor"
echo "pool: ${t_pool} s wall, ${c_pool} s processor"
echo "pool/for wall: $ratio (limit $limit)"

if ! cmp -s "$work/pool.out" "$work/for.out"; then
  echo "FAIL: the pool and the loop give different results"
  exit 1
fi
if [ "$workers" -ge 2 ] && awk -v r="$ratio" -v l="$limit" 'BEGIN {exit !(r > l)}'; then
  echo "FAIL: the pool is not fast enough"
  exit 1
fi
