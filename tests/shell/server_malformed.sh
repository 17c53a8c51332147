#!/usr/bin/env bash
# Server mode against malformed and oversized requests sent over raw sockets: broken request
# lines, headers and framing are refused with 400 (414 for a long URI) and nothing runs; bodies
# over the 16 MiB limit are refused however they are sent (Content-Length, chunked, compressed)
# without the server holding them, and so is JSON nested too deep; form-typed bodies are read as
# sent. The server serves on.
set -u
bin=$(readlink -f "$1")
here=$(cd "$(dirname "$0")" && pwd)
source "$here/lib/server.bash"
begin_server_test
port=$(free_port)
start_server "$work" -server "$port"

python3 - "$port" "$server_pid" <<'PY' || fail=1
import gzip, json, os, socket, sys, urllib.request

port, pid = int(sys.argv[1]), int(sys.argv[2])
scale = int(os.environ.get("VELKARO_TIME_SCALE", "1"))  # sanitizer builds are slower
problems = []

def exchange(data, timeout=20 * scale):
    """Sends raw bytes; gives (status, body) of the first answer, or (None, reason)."""
    s = socket.create_connection(("127.0.0.1", port), timeout=timeout)
    try:
        s.sendall(data)
        got = b""
        while b"\r\n\r\n" not in got:
            more = s.recv(65536)
            if not more:
                return None, f"connection closed after {got!r}"
            got += more
        head, body = got.split(b"\r\n\r\n", 1)
        lines = head.split(b"\r\n")
        length = 0
        for line in lines[1:]:
            name, _, value = line.partition(b":")
            if name.strip().lower() == b"content-length":
                length = int(value)
        while len(body) < length:
            more = s.recv(65536)
            if not more:
                break
            body += more
        return int(lines[0].split()[1]), body
    except OSError as e:
        return None, repr(e)
    finally:
        s.close()

def post(body, ctype="application/json", query=""):
    req = urllib.request.Request(f"http://127.0.0.1:{port}/{query}", data=body, headers={"Content-Type": ctype})
    try:
        with urllib.request.urlopen(req, timeout=30 * scale) as answer:
            return answer.status, answer.read()
    except urllib.error.HTTPError as e:
        return e.code, e.read()

def check(name, got, status, body):
    """body: the exact bytes, or a prefix when it ends with '...'."""
    ok = got[0] == status
    if body.endswith(b"..."):
        ok = ok and got[1].startswith(body[:-3]) and got[1].endswith(b"\n")
    else:
        ok = ok and got[1] == body
    if not ok:
        problems.append(f"{name}: got {got[0]} {got[1][:200]!r}, expected {status} {body!r}")

def run_request(hit):
    return json.dumps({"code": f"hit = {hit}", "variables": ["hit"]}).encode()

BAD = b"Bad request\n"
body = run_request(1)
cases = [
    ("garbage request line", b"HELLO THERE\r\n\r\n", 400, BAD),
    ("binary request line", bytes(range(128, 256)) + b"\r\n\r\n", 400, BAD),
    ("request line without a version", b"POST /\r\n\r\n", 400, BAD),
    ("header line over 8 KiB", b"POST / HTTP/1.1\r\nX-Big: " + b"a" * 20000 + b"\r\n\r\n", 400, BAD),
    ("URI over 8 KiB", b"POST /" + b"a" * 10000 + b" HTTP/1.1\r\n\r\n", 414, BAD),
    ("Content-Length that is no number", b"POST / HTTP/1.1\r\nContent-Length: abc\r\n\r\n" + body, 400, BAD),
    ("negative Content-Length", b"POST / HTTP/1.1\r\nContent-Length: -5\r\n\r\n" + body, 400, BAD),
    ("Content-Lengths that disagree",
     b"POST / HTTP/1.1\r\nContent-Length: 2\r\nContent-Length: %d\r\n\r\n" % len(body) + body, 400, BAD),
    ("bad chunk size", b"POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n" + body + b"\r\n0\r\n\r\n", 400, BAD),
    ("Content-Length past the end of the body (ends on the read time-out)",
     b"POST / HTTP/1.1\r\nContent-Length: %d\r\n\r\n" % (len(body) + 10) + body, 400, BAD),
    ("Content-Length that cuts the body",
     b"POST / HTTP/1.1\r\nContent-Length: %d\r\n\r\n" % (len(body) - 3) + body, 400, b"Invalid JSON: ..."),
    ("Content-Length over the limit", b"POST / HTTP/1.1\r\nContent-Length: 99999999999999999999\r\n\r\n" + body,
     413, b"Request body too large\n"),
]
for name, data, status, want in cases:
    check(name, exchange(data), status, want)

check("nothing refused ran", post(b'{"variables":["hit"]}'), 200, b'{"hit":null}\n')

# A form-typed body is the program as sent: over 8 KiB it is served, and a "compile" in its text
# does not choose the mode (the function below is dropped after its request).
long_form = json.dumps({"code": "# " + "c" * 9000 + "\nform = 1", "variables": ["form"]}).encode()
check("form-typed body over 8 KiB", post(long_form, "application/x-www-form-urlencoded"), 200, b'{"form":1}\n')
sneaky = json.dumps({"code": "func f v:\n    return 7\nx = 1 # &compile=yes", "variables": []}).encode()
post(sneaky, "application/x-www-form-urlencoded")
check("compile mode comes from the URL only", post(b'{"code":"r = !f 1","variables":["r"]}'), 200, b'{"r":0}\n')

def peak_kb():
    with open(f"/proc/{pid}/status") as f:
        return next(int(l.split()[1]) for l in f if l.startswith("VmHWM:"))

# 100 MB bodies: refused whole or cut off at the limit, never held. A chunked body has no length
# to refuse it by; the server stops reading it, so the client may see its answer or a reset.
def chunks(total, size=1 << 20):
    for _ in range(total // size):
        yield b"%x\r\n" % size + b"a" * size + b"\r\n"
    yield b"0\r\n\r\n"

def stream(head, pieces):
    s = socket.create_connection(("127.0.0.1", port), timeout=30 * scale)
    try:
        s.sendall(head)
        for piece in pieces:
            s.sendall(piece)
        answer = s.recv(65536)
        return answer.split(b"\r\n", 1)[0]
    except OSError:
        return b"reset"
    finally:
        s.close()

hundred = 100 * 1000 * 1000
before = peak_kb()
# Brackets nested eight million deep, just under the limit: a reader that recursed per level would
# overflow its stack, one that built the whole tree would hold many times the body.
levels = 8 * 1000 * 1000
deep = b'{"code":"hit = 2","other":' + b"[" * levels + b"]" * levels + b"}"
check("JSON nested eight million deep", post(deep), 400, b"Invalid JSON: the body nests deeper than 1000 levels\n")
first = stream(b"POST / HTTP/1.1\r\nContent-Length: %d\r\n\r\n" % hundred, (b"a" * 1000000 for _ in range(100)))
if first != b"HTTP/1.1 413 Payload Too Large":
    problems.append(f"100 MB with a Content-Length: {first!r}")
first = stream(b"POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n", chunks(hundred))
if first not in (b"HTTP/1.1 413 Payload Too Large", b"reset"):
    problems.append(f"100 MB chunked: {first!r}")
bomb = gzip.compress(b"a" * hundred, 9)  # 100 MB in about 100 KB
head = b"POST / HTTP/1.1\r\nContent-Encoding: gzip\r\nContent-Length: %d\r\n\r\n" % len(bomb)
check("100 MB compressed into 100 KB", exchange(head + bomb), 413, b"Request body too large\n")
grown = peak_kb() - before
# A sanitizer build keeps freed blocks in quarantine for a while, so their memory counts too.
if grown > 100 * 1024 * (3 if scale > 1 else 1):
    problems.append(f"the server's peak memory grew by {grown} kB over the deep and the 100 MB bodies")
check("serving after all that", post(run_request(3)), 200, b'{"hit":3}\n')

for p in problems:
    print("FAIL", p)
sys.exit(1 if problems else 0)
PY
expect "nothing on the server's standard output" "" "$(cat "$work/server.out")"
exit $fail
