#!/usr/bin/env bash
# Server mode through curl: refusals (405, 400, 413) with their headers and texts, answers of
# requested variables, the built-ins without a start-up script, compile versus clean mode (and
# what a clean-mode request leaves), the per-request line budget, and reports of posted code on
# the server's standard output before the answer.
set -u
bin=$(readlink -f "$1")
here=$(cd "$(dirname "$0")" && pwd)
source "$here/lib/server.bash"
begin_server_test
port=$(free_port)
URL="http://127.0.0.1:$port"
start_server "$work" -server "$port"

# A method other than POST: 405 with a plain-text body and its headers; nothing runs.
for method in GET PUT DELETE PATCH; do
  got=$(curl -q --noproxy '*' -s -X "$method" -D "$work/headers" -o "$work/body" -w '%{http_code}' \
    --data-binary '{"code":"hit = 1","variables":[]}' --max-time 10 "$URL/some/path")
  expect "$method status" 405 "$got"
  expect "$method body" "$(printf 'Method not allowed\nEND')" "$(cat "$work/body"; echo END)"
  expect "$method content type" 1 "$(grep -ic '^Content-Type: text/plain; charset=utf-8' "$work/headers")"
  expect "$method nosniff" 1 "$(grep -ic '^X-Content-Type-Options: nosniff' "$work/headers")"
done

# Bodies that are no run request: 400, "Invalid JSON: " and the reason, a line end; nothing runs.
bad_bodies=(
  '{"code": "hit = 2", "variables": ['
  ''
  '[1, 2]'
  '"text"'
  '{"code": "hit = 3", "variables": "hit"}'
  '{"code": "hit = 4", "variables": ["hit", 2]}'
  '{"code": 5, "variables": ["hit"]}'
)
for body in "${bad_bodies[@]}"; do
  got=$(curl -q --noproxy '*' -s -D "$work/headers" -o "$work/body" -w '%{http_code}' --max-time 10 \
    -H 'Content-Type: application/json' --data-binary "$body" "$URL/")
  expect "status for body [$body]" 400 "$got"
  expect "prefix for body [$body]" "Invalid JSON: " "$(head -c 14 "$work/body")"
  expect "reason for body [$body]" 1 "$([ "$(wc -c < "$work/body")" -gt 15 ] && echo 1)"
  expect "line end for body [$body]" 0a "$(tail -c 1 "$work/body" | od -An -tx1 | tr -d ' \n')"
  expect "content type for body [$body]" 1 "$(grep -ic '^Content-Type: text/plain; charset=utf-8' "$work/headers")"
done
expect "refused requests ran nothing" '{"hit":null}
200' "$(post / '{"code":"","variables":["hit"]}')"

# A body over 16 MiB: 413, and the server goes on.
head -c $((17 * 1024 * 1024)) /dev/zero | tr '\0' 'a' > "$work/big"
got=$(curl -q --noproxy '*' -s -o "$work/body" -w '%{http_code}' --max-time 30 -H 'Expect:' \
  --data-binary @"$work/big" "$URL/")
expect "oversized body status" 413 "$got"
expect "oversized body text" "Request body too large" "$(cat "$work/body")"
# Under the limit a large body is served: a 1 MiB comment line.
{ printf '{"code":"# '; head -c $((1024 * 1024)) /dev/zero | tr '\0' 'c'; printf '\\nlarge = 1","variables":["large"]}'; } > "$work/large"
expect "large body" '{"large":1}
200' "$(post / @"$work/large")"

# Without a start-up script the interpreter has the built-ins and Nothing, as a script's has. A
# failure is reported on the server's standard output, already there when the answer arrives, and
# the answer carries the variables as they stand (a name never set is null; a name asked twice is
# one member).
got=$(curl -q --noproxy '*' -s -D "$work/headers" -o - -w '%{http_code}\n' --max-time 10 \
  --data-binary '{"code":"x = 1\n!print x\nn = Nothing\nl = !append [1], 2\n!print nope\ny = 2","variables":["y","x","y","n","l"]}' "$URL/")
expect "answer without a start-up script" '{"l":[1,2],"n":0,"x":1,"y":null}
200' "$got"
expect "answer content type" 1 "$(grep -ic '^Content-Type: application/json' "$work/headers")"
expect "output and report before the answer" "1
Runtime error: Undeclared variable: nope
Location: line 5
Action: print
Type: undeclared
Line:
!print nope" "$(cat "$work/server.out")"
expect "no variables" '{}
200' "$(post / '{"code":"z = 3"}')"
expect "variables persist" '{"x":1,"z":3}
200' "$(post / '{"variables":["z","x"]}')"
expect "code that does not compile" '{"x":1}
200' "$(post / '{"code":"x = (2","variables":["x"]}')"

# Clean mode (no or empty "compile") drops the request's nodes after the run, so its functions
# can't run later, while its variables stay; compile mode keeps them.
post / '{"code":"func h v:\n    return v + 1\nkept = !h 1","variables":["kept"]}' > "$work/answer"
expect "function within its own request" '{"kept":2}
200' "$(cat "$work/answer")"
expect "clean mode dropped the function, kept the variable" '{"again":0,"kept":2}
200' "$(post / '{"code":"again = !h 1","variables":["again","kept"]}')"
expect "compile mode" '{}
200' "$(post '/?compile=yes' '{"code":"func g v:\n    return v * 10","variables":[]}')"
expect "empty compile parameter" '{}
200' "$(post '/?compile=' '{"code":"func k v:\n    return v * 10","variables":[]}')"
expect "only the compiled function stays callable" '{"a":40,"c":0}
200' "$(post / '{"code":"a = !g 4\nc = !k 4","variables":["a","c"]}')"

# A clean-mode request leaves its variables and nothing of its blocks: the names its block
# statements bound (their nodes' names) are gone with the nodes.
node=$(post / '{"code":"func f:\n    return 1\nrepeat 2:\n    r = 1\nfor [1, 2] -> it:\n    q = it","variables":["f"]}' \
  | grep -o '_node_[0-9]*' | head -n 1)
number=${node#_node_}
names=$(for k in $(seq $((number - 4)) $((number + 4))); do printf '"_node_%d",' "$k"; done)
nulls=$(for k in $(seq $((number - 4)) $((number + 4))); do printf '"_node_%d":null,' "$k"; done \
  | tr ',' '\n' | LC_ALL=C sort | tr '\n' ',')
expect "block names gone with their request" "{${nulls}\"q\":2,\"r\":1}
200" "$(post / "{\"variables\":[${names}\"r\",\"q\"]}")"

stop_server

# With VELKARO_REQUEST_LINES a request that runs more lines is stopped with a report (an error
# block does not catch it; calls count too) and answered with its variables as they stand; the
# next request has its whole budget again, and the start-up script has none.
cat > "$work/warm.vkr" <<'VKR'
warm = 0
repeat 500:
    warm = warm + 1
VKR
port=$(free_port)
URL="http://127.0.0.1:$port"
: > "$work/server.out"
VELKARO_REQUEST_LINES=100 start_server "$work" -server "$port" warm.vkr
expect "loop stopped by the budget" '{"after":null,"n":100,"warm":500}
200' "$(post / '{"code":"n = 0\nwhile true:\n    n = n + 1\nafter = 1","variables":["n","after","warm"]}')"
expect "the next request runs" '{"m":5}
200' "$(post / '{"code":"m = 5","variables":["m"]}')"
expect "recursion stopped by the budget" '{"x":null,"y":null}
200' "$(post / '{"code":"func r v:\n    return !r v + 1\nx = !r 1\ny = 2","variables":["x","y"]}')"
expect "an error block does not catch the stop" '{"bad":false,"z":null}
200' "$(post / '{"code":"error bad:\n    while true:\n        k = 1\nz = 3","variables":["bad","z"]}')"
expect "budget reports" "Runtime error: line budget of 100 lines spent
Location: line 3
Action: =
Type: sys
Line:
n = n + 1
Runtime error: line budget of 100 lines spent
Location: line 2
Action: r
Type: sys
Line:
return !r v + 1
Runtime error: line budget of 100 lines spent
Location: line 3
Action: =
Type: sys
Line:
k = 1" "$(cat "$work/server.out")"
stop_server
expect "a budget that is no number" "velkaro: VELKARO_REQUEST_LINES must be a positive whole number
1" "$(cd "$work" && VELKARO_REQUEST_LINES=lots "$bin" -server "$(free_port)" 2>&1; echo $?)"

# With a start-up script (and -source): the listing, the script's output and its failure report
# come first, and serving starts all the same; the script's variables and built-ins are there.
cat > "$work/start.vkr" <<'VKR'
big = 2 ^ 70
huge = 10.0 ^ 400
neg = 0 - 12
!print "ready"
!print nope
VKR
port=$(free_port)
start_server "$work" -source -server "$port" start.vkr
expected_start='_________________
big = 2 ^ 70
huge = 10.0 ^ 400
neg = 0 - 12
!print "ready"
!print nope

_________________
ready
Runtime error: Undeclared variable: nope
Location: line 5
Action: print
Type: undeclared
Line:
!print nope'
expect "start-up output" "$expected_start" "$(cat "$work/server.out")"
# Ints exactly whatever their size, an infinite float as null, lists and pairs member by member.
expect "value forms" '{"big":1180591620717411303424,"huge":null,"l":[1,[1180591620717411303424,2.5],0,"s"],"neg":-12,"p":{"1":true,"b":[-12]}}
200' "$(post / '{"code":"l = [1, [big, 2.5], Nothing, \"s\"]\np = {\"b\": [neg], 1: true, 2.5: 0}","variables":["p","neg","l","huge","big"]}')"
expect "built-ins with a start-up script" '{"n":3}
200' "$(post / '{"code":"n = !len [1, 2, 3]","variables":["n"]}')"

exit $fail
