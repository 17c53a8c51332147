#!/usr/bin/env bash
# rget and rpost against a local HTTP server: any status is an answer, redirects are followed up
# to a limit, pairs go out as compact JSON, failures to connect and unwritable floats are reported;
# a server that never answers, or never lets a connection through, ends in a time-out report.
set -u
bin=$(readlink -f "$1")
work=$(mktemp -d)
server_pid=""
silent_pid=""
cleanup() {
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null
  [ -n "$silent_pid" ] && kill "$silent_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
# Requests to this machine never go through a proxy named by the environment.
export NO_PROXY=127.0.0.1 no_proxy=127.0.0.1

cat > "$work/server.py" <<'PY'
import http.server, sys

class Handler(http.server.BaseHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def answer(self, code, body, headers=()):
        data = body.encode()
        self.send_response(code)
        for name, value in headers:
            self.send_header(name, value)
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    def do_GET(self):
        if self.path == "/ok":
            self.answer(200, "hello \u00e9")
        elif self.path == "/redirect":
            self.answer(302, "moved", [("Location", "/ok")])
        elif self.path == "/loop":
            self.answer(302, "again", [("Location", "/loop")])
        else:
            self.answer(404, "no such page")

    def do_POST(self):
        body = self.rfile.read(int(self.headers.get("Content-Length", 0))).decode()
        self.answer(201, self.headers.get("Content-Type", "") + " " + body)

server = http.server.HTTPServer(("127.0.0.1", 0), Handler)
with open(sys.argv[1], "w") as f:
    f.write(str(server.server_address[1]))
server.serve_forever()
PY
python3 "$work/server.py" "$work/port.tmp" &
server_pid=$!
for _ in $(seq 1 100); do
  [ -s "$work/port.tmp" ] && break
  sleep 0.1
done
if [ ! -s "$work/port.tmp" ]; then
  echo "FAIL: the test server did not start"
  exit 1
fi
port=$(cat "$work/port.tmp")

cat > "$work/http.vkr" <<'VKR'
base = "http://127.0.0.1:" + (!env "VKR_PORT")
r = !rget base + "/ok"
!print r'"code", r'"body", (!keys r)
r = !rget base + "/missing"
!print r'"code", r'"body"
r = !rget base + "/redirect"
!print r'"code", r'"body"
error bad, d:
    r = !rget base + "/loop"
!print bad, d'"type"
r = !rpost base + "/echo", {"b": [1, 2.5, "x<"], "a": true, 5: Nothing, 1.5: "dropped", "n": 123456789012345678901234567890}
!print r'"code", r'"body"
error bad, d:
    r = !rpost base + "/echo", {"x": [10.0 ^ 400]}
!print bad, d'"message", d'"type"
error bad, d:
    r = !rget "http://127.0.0.1:1/"
!print bad, d'"type"
l = [1]
error bad, d:
    r = !rpost base, l
!print d'"message"
VKR
got=$(cd "$work" && VKR_PORT=$port "$bin" http.vkr 2>&1)
expected='200 hello é ["code", "body"]
404 no such page
200 hello é
true sys
201 application/json {"5":0,"a":true,"b":[1,2.5,"x\u003c"],"n":123456789012345678901234567890}
true json: unsupported value: +Inf json
true sys
argument 1 (l) is list, must be one of: ["pair"]!'
if [ "$got" != "$expected" ]; then
  echo "FAIL: rget/rpost"
  diff <(echo "$expected") <(echo "$got")
  exit 1
fi

# One socket accepts connections and never answers; the other never takes a connection in: its
# queue is kept full, so a connection to it is never made.
cat > "$work/silent.py" <<'PY'
import socket, sys
silent = socket.socket()
silent.bind(("127.0.0.1", 0))
silent.listen(8)
full = socket.socket()
full.bind(("127.0.0.1", 0))
full.listen(0)
fillers = []
for _ in range(4):
    c = socket.socket()
    c.setblocking(False)
    try:
        c.connect(full.getsockname())
    except BlockingIOError:
        pass
    fillers.append(c)
with open(sys.argv[1], "w") as f:
    f.write("%d %d" % (silent.getsockname()[1], full.getsockname()[1]))
held = []
while True:
    held.append(silent.accept()[0])
PY
python3 "$work/silent.py" "$work/silent.tmp" &
silent_pid=$!
for _ in $(seq 1 100); do
  [ -s "$work/silent.tmp" ] && break
  sleep 0.1
done
read -r silent_port full_port < "$work/silent.tmp"
cat > "$work/timeout.vkr" <<'VKR'
error bad, d:
    r = !rget "http://127.0.0.1:" + (!env "SILENT") + "/"
!print bad, d'"message", d'"type"
error bad, d:
    r = !rpost "http://127.0.0.1:" + (!env "SILENT") + "/", {"a": 1}
!print bad, d'"message", d'"type"
error bad, d:
    r = !rget "http://127.0.0.1:" + (!env "FULL") + "/"
!print bad, d'"message", d'"type"
VKR
start=$(date +%s)
got=$(cd "$work" && SILENT=$silent_port FULL=$full_port VELKARO_HTTP_TIMEOUT=1 \
  VELKARO_CONNECT_TIMEOUT=0.5 timeout 60 "$bin" timeout.vkr 2>&1)
took=$(($(date +%s) - start))
expected='true HTTP time-out: no complete answer after 1 s (VELKARO_HTTP_TIMEOUT) sys
true HTTP time-out: no complete answer after 1 s (VELKARO_HTTP_TIMEOUT) sys
true HTTP connect time-out: no connection after 0.5 s (VELKARO_CONNECT_TIMEOUT) sys'
if [ "$got" != "$expected" ]; then
  echo "FAIL: time-outs"
  diff <(echo "$expected") <(echo "$got")
  exit 1
fi
# The three requests wait 2.5 s in all; far longer means a limit was not applied.
if [ "$took" -gt 30 ]; then
  echo "FAIL: the timed-out requests took ${took} s"
  exit 1
fi

# A value that is no number of seconds is reported, not taken for a default.
got=$(cd "$work" && SILENT=$silent_port FULL=$full_port VELKARO_CONNECT_TIMEOUT=soon "$bin" timeout.vkr 2>&1 | head -1)
if [ "$got" != 'true VELKARO_CONNECT_TIMEOUT is not a number of seconds: "soon" sys' ]; then
  echo "FAIL: a bad time-out value gave [$got]"
  exit 1
fi
