#!/usr/bin/env bash
# Server mode through Python's urllib: clients posting at the same time get correct, complete
# answers, because requests run one at a time on the shared interpreter.
set -u
bin=$(readlink -f "$1")
here=$(cd "$(dirname "$0")" && pwd)
source "$here/lib/server.bash"
begin_server_test
port=$(free_port)
cat > "$work/start.vkr" <<'VKR'
count = 0
VKR
start_server "$work" -server "$port" start.vkr

python3 - "$port" <<'PY' || fail=1
import json, sys, threading, urllib.request

port = int(sys.argv[1])
url = f"http://127.0.0.1:{port}/"
CLIENTS, REQUESTS, LOOP = 4, 10, 300
problems = []

def post(code, variables):
    body = json.dumps({"code": code, "variables": variables}).encode()
    req = urllib.request.Request(url, data=body, headers={"Content-Type": "application/json"})
    with urllib.request.urlopen(req, timeout=30) as answer:
        return answer.status, answer.read().decode()

# Every request loops on its own variable, bumps the shared counter and builds an 80 KiB text.
# Interleaved runs would mix up the temporaries they all use, lost updates would leave the
# counter short, and a cut answer would lose part of the text.
def client(k):
    name = f"v{k}"
    for r in range(REQUESTS):
        code = (f"{name} = 0\nrepeat {LOOP}:\n    {name} = {name} + {k}\n"
                f"{name} = {name} + {r}\ncount = count + 1\n"
                f"long = \"AAAAAAAAAA\"\nrepeat 13:\n    long = long + long")
        try:
            status, text = post(code, [name, "long"])
        except Exception as e:  # a refused or broken answer is a failure too
            problems.append(f"client {k} request {r}: {e!r}")
            continue
        want = json.dumps({"long": "A" * 81920, name: LOOP * k + r}, separators=(",", ":")) + "\n"
        if status != 200 or text != want:
            problems.append(f"client {k} request {r}: {status} {text!r}, expected {want!r}")

threads = [threading.Thread(target=client, args=(k,)) for k in range(1, CLIENTS + 1)]
for t in threads: t.start()
for t in threads: t.join()
status, text = post("", ["count"])
if text != json.dumps({"count": CLIENTS * REQUESTS}, separators=(",", ":")) + "\n":
    problems.append(f"counter: {text!r}, expected {CLIENTS * REQUESTS}")
for p in problems[:10]:
    print("FAIL", p)
sys.exit(1 if problems else 0)
PY
exit $fail
