#!/usr/bin/env bash
# Pool speed-up: the same CPU-bound block over the same list, once as a pool statement and once
# in a for loop, timed with the release binary (median wall time of several runs each).
#
#   bench/pool_speedup.sh [path/to/velkaro]     RUNS (default 5) sets the runs per form
#
# Prints both times, the ratio pool/for and the worker count; exits 1 when the host runs at least
# two threads at once and the pool takes more than 0.6 of the loop's time, or when the two forms
# disagree on the result.
set -u
velkaro=$(realpath -- "${1:-build/velkaro}")
runs=${RUNS:-5}
limit=0.6
work=$(mktemp -d)
trap 'rm -rf -- "$work"' EXIT

# The work per member: a loop of arithmetic on ints, no output, no host calls.
block='    acc = 0
    k = 0
    while k < 20000:
        acc = (acc + k * x) % 1000003
        k = k + 1
    y = acc'
prologue='data = []
for (!range 16) -> i:
    data = !append data, i'

printf '%s\npool data -> x, out <- y:\n%s\n!print out\n' "$prologue" "$block" >"$work/pool.vkr"
printf '%s\nout = []\nfor data -> x:\n%s\n    out = !append out, y\n!print out\n' \
  "$prologue" "$block" >"$work/for.vkr"

# Median wall time in seconds of `runs` runs of a script; its output goes to $work/<name>.out.
median_seconds() {
  local name=$1 times=() start end
  for ((r = 0; r < runs; r++)); do
    start=$(date +%s%N)
    (cd "$work" && "$velkaro" "$name.vkr" >"$name.out")
    end=$(date +%s%N)
    times+=($((end - start)))
  done
  printf '%s\n' "${times[@]}" | sort -n | awk '{t[NR] = $1} END {printf "%.3f", t[int((NR + 1) / 2)] / 1e9}'
}

t_pool=$(median_seconds pool)
t_for=$(median_seconds for)
workers=$(getconf _NPROCESSORS_ONLN)
ratio=$(awk -v p="$t_pool" -v f="$t_for" 'BEGIN {printf "%.2f", p / f}')
echo "workers: $workers   for: ${t_for} s   pool: ${t_pool} s   pool/for: $ratio (limit $limit)"

if ! cmp -s "$work/pool.out" "$work/for.out"; then
  echo "FAIL: the pool and the loop give different results"
  exit 1
fi
if [ "$workers" -ge 2 ] && awk -v r="$ratio" -v l="$limit" 'BEGIN {exit !(r > l)}'; then
  echo "FAIL: the pool is not fast enough"
  exit 1
fi
