#!/usr/bin/env bash
# Server mode against clients that stall, crowd or leave, over raw sockets: thirty clients that
# send a byte a second keep no one else waiting, and a client whose request does not arrive whole
# within the read time-out is dropped; a head over its cap gets 431; two requests in one packet
# both get answers; a body framed two ways gets 400 and a method other than "POST" 405 (lower
# case included); requests whose clients hung up before their turn never run and never hold up
# later clients, while one whose client leaves during its run still finishes.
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
import json, os, socket, sys, threading, time

port, work = int(sys.argv[1]), sys.argv[2]
scale = int(os.environ.get("VELKARO_TIME_SCALE", "1"))  # sanitizer builds are slower
READ_TIME = 20  # the server's read time-out, in seconds
problems = []

def expect(name, got, want):
    if got != want:
        problems.append(f"{name}: got {got!r}, expected {want!r}")

def request(code, variables, method=b"POST", extra=b""):
    body = json.dumps({"code": code, "variables": variables}).encode()
    return (method + b" / HTTP/1.1\r\nHost: x\r\n" + extra +
            b"Content-Length: %d\r\n\r\n" % len(body) + body)

def read_answer(s, buffered=b""):
    """Reads one answer from the socket: (status, body, the bytes after it)."""
    got = buffered
    while b"\r\n\r\n" not in got:
        more = s.recv(65536)
        if not more:
            return None, got, b""
        got += more
    head, rest = got.split(b"\r\n\r\n", 1)
    lines = head.split(b"\r\n")
    length = next((int(l.split(b":", 1)[1]) for l in lines[1:]
                   if l.lower().startswith(b"content-length:")), 0)
    while len(rest) < length:
        more = s.recv(65536)
        if not more:
            break
        rest += more
    return int(lines[0].split()[1]), rest[:length].decode(errors="replace"), rest[length:]

def exchange(data, timeout=30 * scale):
    with socket.create_connection(("127.0.0.1", port), timeout=timeout) as s:
        s.sendall(data)
        status, body, _ = read_answer(s)
        return status, body

def post(code, variables):
    return exchange(request(code, variables))

# Thirty clients send a request a byte a second. Meanwhile a normal request is answered within a
# second, and once the read time-out has passed every slow client has been dropped.
slow_ends = {}
def slow_client(k):
    s = socket.create_connection(("127.0.0.1", port))
    s.settimeout(3 * READ_TIME * scale)
    started = time.monotonic()
    data = request("slow = 1", ["slow"])
    try:
        for byte in data:
            s.send(bytes([byte]))
            time.sleep(1)
    except OSError:
        pass  # dropped while sending
    try:
        status, body, _ = read_answer(s)
    except OSError:
        status = None
    slow_ends[k] = (status, time.monotonic() - started)
    s.close()
slow = [threading.Thread(target=slow_client, args=(k,)) for k in range(30)]
for t in slow:
    t.start()
time.sleep(3)
for attempt in range(3):
    began = time.monotonic()
    expect(f"normal client among slow ones ({attempt})", post("count = count + 1", ["count"]),
           (200, '{"count":%d}\n' % (attempt + 1)))
    took = time.monotonic() - began
    if took > 1.0 * scale:
        problems.append(f"a normal client waited {took:.2f} s among slow ones")
for t in slow:
    t.join()
for k, (status, after) in sorted(slow_ends.items()):
    if status not in (None, 408) or after > READ_TIME + 10 * scale or after < READ_TIME - 1:
        problems.append(f"slow client {k}: status {status} after {after:.1f} s")
expect("slow clients ran nothing", post("", ["slow"]), (200, '{"slow":null}\n'))

# The head is capped at 64 KiB in all, however short its lines.
many = b"".join(b"X-Filler-%d: %s\r\n" % (i, b"f" * 1000) for i in range(80))
status, body = exchange(b"POST / HTTP/1.1\r\n" + many + b"\r\n")
expect("head over 64 KiB", (status, body), (431, "Request header fields too large\n"))
some = b"".join(b"X-Filler-%d: %s\r\n" % (i, b"f" * 1000) for i in range(40))
expect("head under 64 KiB", exchange(request("head = 40", ["head"], extra=some)), (200, '{"head":40}\n'))

# Two requests in one packet: both answered, in order, on the one connection.
with socket.create_connection(("127.0.0.1", port), timeout=30 * scale) as s:
    s.sendall(request("p = 1", ["p"]) + request("p = p + 1", ["p"]))
    first = read_answer(s)
    second = read_answer(s, first[2])
    expect("first pipelined answer", first[:2], (200, '{"p":1}\n'))
    expect("second pipelined answer", second[:2], (200, '{"p":2}\n'))

# Framing and methods.
body = json.dumps({"code": "framed = 1", "variables": []}).encode()
expect("Content-Length with chunked",
       exchange(b"POST / HTTP/1.1\r\nContent-Length: %d\r\nTransfer-Encoding: chunked\r\n\r\n"
                % len(body) + body), (400, "Bad request\n"))
expect("lower-case post", exchange(request("framed = 2", [], method=b"post")), (405, "Method not allowed\n"))
expect("unknown method", exchange(request("framed = 3", [], method=b"BREW")), (405, "Method not allowed\n"))
expect("oversized Content-Length",
       exchange(b"POST / HTTP/1.1\r\nContent-Length: 20000000\r\n\r\n" + body),
       (413, "Request body too large\n"))
expect("refused requests ran nothing", post("", ["framed"]), (200, '{"framed":null}\n'))

# One request loops until the directory "stop" appears. Meanwhile twenty clients post and hang up
# at once: none of them runs, none holds up a refusal or a later client that waits its turn.
stop = os.path.join(work, "stop")
loop = {}
def looper():
    loop["answer"] = post('busy = true\nwhile busy:\n    busy = (!len (!glob "stop")) == 0', ["busy"])
looping = threading.Thread(target=looper)
looping.start()
time.sleep(0.5)
for k in range(20):
    s = socket.create_connection(("127.0.0.1", port))
    s.sendall(request(f"left{k} = 1\ncount = count + 100", []))
    s.close()
time.sleep(0.5)
began = time.monotonic()
expect("a refusal while abandoned requests wait", exchange(b"GET / HTTP/1.1\r\n\r\n"),
       (405, "Method not allowed\n"))
if time.monotonic() - began > 1.0 * scale:
    problems.append("a refusal waited behind the abandoned requests")
waiting = {}
def waiter():
    waiting["answer"] = post("count = count + 1", ["count"])
later = threading.Thread(target=waiter)
later.start()
time.sleep(0.5)
os.mkdir(stop)
looping.join(60 * scale)
later.join(60 * scale)
expect("the looping request", loop.get("answer"), (200, '{"busy":false}\n'))
expect("the client that waited its turn", waiting.get("answer"), (200, '{"count":4}\n'))
expect("abandoned requests never ran", post("", ["left0", "left19", "count"]),
       (200, '{"count":4,"left0":null,"left19":null}\n'))

# A client that leaves during its run: the run finishes and its effects stand.
s = socket.create_connection(("127.0.0.1", port))
s.sendall(request('!sleep 1\nfinished = "yes"', []))
time.sleep(0.3)
s.close()
time.sleep(1.5)
expect("run whose client left", post("", ["finished"]), (200, '{"finished":"yes"}\n'))

for p in problems:
    print("FAIL", p)
sys.exit(1 if problems else 0)
PY
expect "nothing on the server's standard output" "" "$(cat "$work/server.out")"
exit $fail
