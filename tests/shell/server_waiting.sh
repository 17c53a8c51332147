#!/usr/bin/env bash
# Server mode with clients that leave or wait: a client that hangs up in the middle of its headers,
# its body or its run does not stop the server, and a run that has begun still ends; while one
# request loops, more clients than the server has HTTP threads post, and every one of them is
# answered, correctly and only once the loop has ended.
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

python3 - "$port" "$work" <<'PY' || fail=1
import json, os, socket, sys, threading, time, urllib.request

port, work = int(sys.argv[1]), sys.argv[2]
problems = []

def post(code, variables, timeout=120):
    body = json.dumps({"code": code, "variables": variables}).encode()
    req = urllib.request.Request(f"http://127.0.0.1:{port}/", data=body,
                                 headers={"Content-Type": "application/json"})
    with urllib.request.urlopen(req, timeout=timeout) as answer:
        return answer.status, answer.read().decode()

def expect(name, got, want):
    if got != want:
        problems.append(f"{name}: got {got!r}, expected {want!r}")

def hang_up_after(data, wait=0):
    s = socket.create_connection(("127.0.0.1", port))
    s.sendall(data)
    time.sleep(wait)
    s.close()

# Gone in the middle of the headers and of the body: nothing runs.
body = json.dumps({"code": "gone = 1", "variables": []}).encode()
hang_up_after(b"POST / HTTP/1.1\r\nContent-Le")
hang_up_after(b"POST / HTTP/1.1\r\nContent-Length: %d\r\n\r\n" % len(body) + body[:10])
expect("after clients left mid-request", post("", ["gone"]), (200, '{"gone":null}\n'))

# Gone while its code runs: the run ends all the same, and the next client is served.
body = json.dumps({"code": "!sleep 0.5\nfinished = 1", "variables": ["finished"]}).encode()
hang_up_after(b"POST / HTTP/1.1\r\nContent-Length: %d\r\n\r\n" % len(body) + body, wait=0.2)
expect("after a client left during its run", post("", ["finished"]), (200, '{"finished":1}\n'))

# One request loops until the directory "stop" appears. Twelve clients (more than the HTTP layer's
# eight threads) post meanwhile; none may be answered before the loop ends, none may be lost.
stop = os.path.join(work, "stop")
loop = {}
def looper():
    loop["answer"] = post("n = 0\nbusy = true\nwhile busy:\n    n = n + 1\n    busy = (!len (!glob \"stop\")) == 0",
                          ["busy"])
    loop["ended"] = time.monotonic()
looping = threading.Thread(target=looper)
looping.start()
time.sleep(0.5)

answers = {}
def client(k):
    got = post(f"count = count + 1\nmine{k} = {k} * 3", [f"mine{k}"])
    answers[k] = (got, time.monotonic())
clients = [threading.Thread(target=client, args=(k,)) for k in range(12)]
for c in clients:
    c.start()
time.sleep(1.5)
expect("answers while the loop runs", sorted(answers), [])
released = time.monotonic()
os.mkdir(stop)
looping.join(120)
for c in clients:
    c.join(120)
expect("the looping request", loop.get("answer"), (200, '{"busy":false}\n'))
for k in range(12):
    got, at = answers.get(k, (None, 0))
    expect(f"client {k}", got, (200, f'{{"mine{k}":{k * 3}}}\n'))
    if got and at < released:
        problems.append(f"client {k} was answered before the loop ended")
expect("every client ran once", post("", ["count"]), (200, '{"count":12}\n'))

for p in problems:
    print("FAIL", p)
sys.exit(1 if problems else 0)
PY
expect "nothing on the server's standard output" "" "$(cat "$work/server.out")"
exit $fail
