#!/usr/bin/env bash
# Runs every program in examples/ and compares its output and exit status with what a newcomer
# should see. The HTTP examples get their servers here: a static file server for fetch_json.vkr
# and a Velkaro server with its start-up script for server_client.vkr. A new example without an
# expectation below fails the test.
set -u
bin=$(readlink -f "$1")
root=$(pwd)
here=$(cd "$(dirname "$0")" && pwd)
source "$here/lib/server.bash"
work=$(mktemp -d)
files_pid=""
cleanup() {
  stop_server
  [ -n "$files_pid" ] && kill "$files_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
export NO_PROXY=127.0.0.1 no_proxy=127.0.0.1
fail=0
declare -A checked

# run NAME EXPECTED-STATUS EXPECTED-OUTPUT [ARGS...]: runs examples/NAME from the repository root.
run() {
  local name=$1 want_status=$2 want=$3
  shift 3
  checked[$name]=1
  local got status
  got=$(cd "$root" && timeout 120 "$bin" "examples/$name" "$@" < /dev/null 2> "$work/stderr")
  status=$?
  expect "$name $* output" "$want" "$got"
  expect "$name $* status" "$want_status" "$status"
  expect "$name $* standard error" "" "$(cat "$work/stderr")"
}

run hello.vkr 0 'Hello from Velkaro!
squares: [1, 4, 9, 16, 25]
nice to meet you, newcomer'

run wordfreq.vkr 0 'examples/data/lighthouse.txt: 213 words, 93 different
1. the (44)
2. and (10)
3. book (6)
4. keeper (6)
5. a (5)
6. light (5)
7. that (5)
8. to (5)
9. he (4)
10. of (4)'
# A file named on the command line; fewer than ten different words; ties ordered by word.
printf 'Tide, tide!\n"Wind" and tide: wind.\n' > "$work/short.txt"
run wordfreq.vkr 0 "$work/short.txt: 6 words, 3 different
1. tide (3)
2. wind (2)
3. and (1)" "$work/short.txt"
run wordfreq.vkr 1 "Runtime error: open $work/none.txt: no such file or directory
Location: line 42
Action: read
Type: file
Line:
text = !convert (!read path), \"\"" "$work/none.txt"

run sales_report.vkr 0 'skipped line 5 (value): cannot convert "twenty" to int
skipped line 7 (row): expected 5 fields, found 4
totals per region:
  east: 17.50
  north: 33.00
  south: 20.50'

run primes_pool.vkr 0 'primes per slice: [669, 560, 525, 508, 500, 483, 487, 471]
primes below 40000: 4203
largest: 39989'

run archive.vkr 0 'packed 3 files
  data/inventory.json
  data/lighthouse.txt
  data/sales.csv
text files in the archive: 1
cleaned up: true'

run server_start.vkr 0 'ready: area and unit are defined'

# fetch_json.vkr against a static file server on a free port.
port=$(free_port)
python3 -m http.server --bind 127.0.0.1 --directory "$root/examples/data" "$port" \
  > "$work/files.log" 2>&1 &
files_pid=$!
for _ in $(seq 1 200); do
  curl -q --noproxy '*' -s -o /dev/null --max-time 1 "http://127.0.0.1:$port/" && break
  sleep 0.1
done
export URL="http://127.0.0.1:$port/inventory.json"
run fetch_json.vkr 0 'Harbour Supplies (EUR)
  lamp wick: 40 x 1.25 = 50
  lens cloth: 12 x 3.5 = 42
  clock key: 2 x 18 = 36
  log book: 0 x 7.95 = 0
stock value: 128
out of stock: log book'
export URL="http://127.0.0.1:$port/missing.json"
run fetch_json.vkr 1 "request failed: 404 $URL"
kill "$files_pid"; wait "$files_pid" 2>/dev/null; files_pid=""

# server_client.vkr against a Velkaro server started with the example start-up script.
port=$(free_port)
mkdir "$work/server"
start_server "$work/server" -server "$port" "$root/examples/server_start.vkr"
export URL="http://127.0.0.1:$port/"
run server_client.vkr 0 'setup: 200 {"ready": true, "unit": "m2"}
status: 200
2 rooms, 30.5 m2 in all, 18 m of fence
after a failure: 200 {"half":null,"n":7}'
stop_server
expect "server output" 'ready: area and unit are defined
Runtime error: division by zero
Location: line 2
Action: /
Type: value
Line:
half = n / 0' "$(cat "$work/server/server.out")"
unset URL

for f in "$root"/examples/*.vkr; do
  name=$(basename "$f")
  if [ -z "${checked[$name]:-}" ]; then
    echo "FAIL: examples/$name has no expected output in $0"
    fail=1
  fi
done
exit $fail
