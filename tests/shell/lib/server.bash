# Helpers for the server tests: a free loopback port, a server in the background, its stop.
# Sourced by tests/shell/server_*.sh; every request goes to 127.0.0.1 only.

# The common start of a server test: a scratch folder ($work) removed at exit after the server
# is stopped (a server found dead by then fails the test), and the failure flag ($fail).
begin_server_test() {
  work=$(mktemp -d)
  trap 'stop_server; rm -rf "$work"' EXIT
  fail=0
}

free_port() {
  python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

# start_server DIR ARGS...: runs the binary ($bin) in DIR with ARGS, output in DIR/server.out and
# DIR/server.err; sets server_pid. Waits (at most 10 s, times the build's time factor) until
# PORT ($port) answers.
start_server() {
  local dir=$1; shift
  (cd "$dir" && exec "$bin" "$@" > server.out 2> server.err) &
  server_pid=$!
  server_dir=$dir
  for _ in $(seq 1 $((100 * ${VELKARO_TIME_SCALE:-1}))); do
    if curl -q --noproxy '*' -s -o /dev/null --max-time 1 "http://127.0.0.1:$port/"; then return 0; fi
    kill -0 "$server_pid" 2>/dev/null || break
    sleep 0.1
  done
  echo "FAIL: the server on port $port did not come up; its standard error:"
  cat "$dir/server.err"
  exit 1
}

# Whether the server still runs: a process that ended but is not yet reaped counts as ended.
server_alive() {
  local state
  state=$(awk '{ print $3 }' "/proc/$server_pid/stat" 2>/dev/null)
  [ -n "$state" ] && [ "$state" != Z ]
}

# A server that is gone before it is stopped has died (a crash, a sanitizer report): the test
# fails with its standard error, even when every answer it gave was right.
stop_server() {
  [ -n "${server_pid:-}" ] || return 0
  if ! server_alive; then
    wait "$server_pid" 2>/dev/null
    echo "FAIL: the server on port $port died (status $?); its standard error:"
    cat "$server_dir/server.err"
    server_pid=
    exit 1
  fi
  kill "$server_pid" 2>/dev/null
  for _ in $(seq 1 50); do kill -0 "$server_pid" 2>/dev/null || break; sleep 0.1; done
  kill -9 "$server_pid" 2>/dev/null
  wait "$server_pid" 2>/dev/null
  server_pid=
}

# post PATH BODY: prints the answer body, then the status on a line of its own.
post() {
  curl -q --noproxy '*' -s -o - -w '%{http_code}\n' --max-time 10 \
    -H 'Content-Type: application/json' --data-binary "$2" "http://127.0.0.1:$port$1"
}

# expect NAME EXPECTED GOT
expect() {
  if [ "$2" != "$3" ]; then
    echo "FAIL $1"
    echo "  expected: $2"
    echo "  got:      $3"
    fail=1
  fi
}
