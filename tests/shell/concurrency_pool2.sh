#!/usr/bin/env bash
# pool2 on standard error: one "Worker: N" line per worker, numbered from 0 in order, and one
# "completed" line per worker whose chunk had members; results on standard output in order. The
# workers are as many as the processors the program may run on, as nproc counts them.
set -u
bin=$(readlink -f "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail=0
workers=$(nproc)

check() {  # NAME EXPECTED GOT
  if [ "$2" != "$3" ]; then
    echo "FAIL $1: expected [$2], got [$3]"
    fail=1
  fi
}

# The members a pool2 worker gets of an n-member list: floor(w*n/W) up to floor((w+1)*n/W).
workers_with_members() {
  local n=$1 w=0 count=0
  while [ "$w" -lt "$workers" ]; do
    [ $(((w + 1) * n / workers)) -gt $((w * n / workers)) ] && count=$((count + 1))
    w=$((w + 1))
  done
  echo "$count"
}

for n in 0 1 2 5 16; do
  list=$(seq -s ', ' 1 "$n")
  printf 'data = [%s]\nx = 0\nout = []\n!pool2 data, x, Nothing, out, x\n!print out\n' "$list" > "$work/p2.vkr"
  (cd "$work" && "$bin" p2.vkr > out.txt 2> err.txt)
  check "n=$n exit status" 0 "$?"
  check "n=$n results" "[$list]" "$(cat "$work/out.txt")"
  want=""
  for ((w = 0; w < workers; w++)); do want="${want}Worker: $w|"; done
  check "n=$n worker lines" "$want" "$(grep -v '^completed$' "$work/err.txt" | tr '\n' '|')"
  check "n=$n completed lines" "$(workers_with_members "$n")" "$(grep -c '^completed$' "$work/err.txt")"
done

# Held to one processor, a pool2 has one worker and a pool runs its whole list in it.
printf 'data = [1, 2, 3]\nx = 0\nout = []\n!pool2 data, x, Nothing, out, x\n!print out\n' > "$work/p2.vkr"
(cd "$work" && taskset -c 0 "$bin" p2.vkr > out.txt 2> err.txt)
check "one processor: results" "[1, 2, 3]" "$(cat "$work/out.txt")"
check "one processor: worker lines" "Worker: 0|completed|" "$(tr '\n' '|' < "$work/err.txt")"
exit $fail
