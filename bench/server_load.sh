#!/usr/bin/env bash
# Server mode under load: wrk posts a small program with a ten-step loop for DURATION seconds (16
# connections on two threads) to a server started on 127.0.0.1 with a start-up script. Reports
# requests per second, latency (p99 included), non-2xx answers, socket errors and time-outs from
# wrk, and the server's resident memory sampled every few seconds. Fails when any request failed,
# the server died, the shared counter disagrees with the answers wrk counted, memory at the end is
# over twice what it was after the first 5 s, or memory still grows after the warm-up.
#   bench/server_load.sh path/to/velkaro [DURATION]      (DURATION at least 60 for the figures)
set -euo pipefail
vkr=$(readlink -f "$1")
duration=${2:-60}
every=5      # seconds between memory samples
warmup=15    # seconds before the memory baseline is taken (the first sample in short runs)
growth_limit_kb=4096

work=$(mktemp -d)
server_pid=
trap '[ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null; rm -rf "$work"' EXIT
port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
url="http://127.0.0.1:$port/"

# The start-up script leaves a function and a counter that every request uses.
cat > "$work/start.vkr" <<'VKR'
served = 0
func scale items, k:
    out = []
    for items -> it:
        out = !append out, it * k
    return out
VKR

# Each request bumps the counter, calls a function, runs a ten-step loop (a block, whose node and
# names come and go with the request), builds a list, a pair and a text, and asks for five
# variables; it replaces what the previous request left, so the store need not grow.
cat > "$work/post.lua" <<'LUA'
wrk.method = "POST"
wrk.headers["Content-Type"] = "application/json"
wrk.body = '{"code":"served = served + 1\\nnums = !scale [1, 2, 3, 4], served\\n' ..
  'total = 0\\nrepeat 10:\\n    total = total + served\\n' ..
  'info = {\\"n\\": served, \\"sum\\": nums\'0 + nums\'3}\\nword = !fmt \\"req-{served}\\"",' ..
  '"variables":["served","nums","info","word","total"]}'

-- Every answer must be the whole object for one run of the program: n, its multiples, "req-n".
wrong = 0
local threads = {}
function setup(thread) table.insert(threads, thread) end
function response(status, headers, body)
  local n = tonumber(body:match('^{"info":{"n":(%d+),'))
  local want = n and string.format('{"info":{"n":%d,"sum":%d},"nums":[%d,%d,%d,%d],"served":%d,' ..
    '"total":%d,"word":"req-%d"}\n', n, 5 * n, n, 2 * n, 3 * n, 4 * n, n, 10 * n, n)
  if status ~= 200 or body ~= want then wrong = wrong + 1 end
end
function done(summary, latency, requests)
  local total = 0
  for _, t in ipairs(threads) do total = total + t:get("wrong") end
  io.write(string.format("Wrong answers: %d\n", total))
end
LUA

(cd "$work" && exec "$vkr" -server "$port" start.vkr > server.out 2> server.err) &
server_pid=$!
for _ in $(seq 1 100); do
  curl -q --noproxy '*' -s -o /dev/null --max-time 1 "$url" && break
  sleep 0.1
done

ask() {  # ask CODE VARIABLES-JSON: the answer body of one request
  curl -q --noproxy '*' -s --max-time 10 -H 'Content-Type: application/json' \
    --data-binary "{\"code\":\"$1\",\"variables\":$2}" "$url"
}
echo "one request: $(ask 'served = served + 1\nnums = !scale [1, 2], served' '["served","nums"]')"
ask 'served = 0' '[]' > /dev/null

rss_kb() { awk '/^VmRSS:/ { print $2 }' "/proc/$server_pid/status" 2>/dev/null || echo 0; }
samples="$work/rss"
(
  t=0
  while [ "$t" -le "$duration" ]; do
    echo "$t $(rss_kb)" >> "$samples"
    sleep "$every"
    t=$((t + every))
  done
) &
sampler=$!

wrk -t2 -c16 -d"${duration}s" --latency -s "$work/post.lua" "$url" | tee "$work/wrk"
wait "$sampler"

status=0
if ! kill -0 "$server_pid" 2>/dev/null; then
  echo "FAIL: the server died; its standard error:"; cat "$work/server.err"; exit 1
fi
echo "resident memory (s kB):"
awk '{ printf "  %3d %7d\n", $1, $2 }' "$samples"
[ "$duration" -gt "$warmup" ] || warmup=0
base=$(awk -v w="$warmup" '$1 >= w { print $2; exit }' "$samples")
last=$(tail -n 1 "$samples" | awk '{ print $2 }')
peak=$(awk -v w="$warmup" '$1 >= w && $2 > m { m = $2 } END { print m + 0 }' "$samples")
echo "after warm-up: ${base} kB at ${warmup} s, ${last} kB at the end, peak ${peak} kB" \
  "(growth limit ${growth_limit_kb} kB)"
first=$(awk -v e="$every" '$1 >= e { print $2; exit }' "$samples")
echo "after the first ${every} s: ${first} kB; at the end: ${last} kB (limit: twice the first)"
if [ "$last" -gt $((2 * first)) ]; then
  echo "FAIL: resident memory more than doubled after the first ${every} s"; status=1
fi
if [ $((last - base)) -gt "$growth_limit_kb" ]; then
  echo "FAIL: resident memory grew by $((last - base)) kB after the warm-up"; status=1
fi

if grep -q -e 'Non-2xx' -e 'Socket errors' "$work/wrk" || ! grep -q '^Wrong answers: 0$' "$work/wrk"; then
  echo "FAIL: some requests failed (see wrk's figures above)"; status=1
fi
# Every request wrk counted ran the program once; requests still open when wrk stopped may
# have run too, at most one per connection.
counted=$(awk '/requests in/ { print $1 }' "$work/wrk")
served=$(ask '' '["served"]' | python3 -c 'import json, sys; print(json.load(sys.stdin)["served"])')
echo "requests counted by wrk: $counted, programs run by the server: $served"
if [ "$served" -lt "$counted" ] || [ "$served" -gt $((counted + 16)) ]; then
  echo "FAIL: the server ran $served programs for $counted answered requests"; status=1
fi
if [ -s "$work/server.out" ]; then
  echo "FAIL: the posted program reported errors:"; head -n 20 "$work/server.out"; status=1
fi
exit $status
