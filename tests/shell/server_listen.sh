#!/usr/bin/env bash
# Server mode's start: the listener on the loopback address unless HOST:PORT names another, a
# clear message with exit status 1 when it cannot listen (bad port word, port already taken), and
# a start-up script that can't be read.
set -u
bin=$(readlink -f "$1")
here=$(cd "$(dirname "$0")" && pwd)
source "$here/lib/server.bash"
work=$(mktemp -d)
holder=
trap 'stop_server; [ -n "$holder" ] && kill "$holder" 2>/dev/null; rm -rf "$work"' EXIT
fail=0

# The local address ("0100007F" for 127.0.0.1, "00000000" for every interface) of the IPv4
# socket listening on the port, from the kernel's table.
listening_on() {
  local hex
  hex=$(printf '%04X' "$1")
  awk -v p=":$hex" '$4 == "0A" && substr($2, length($2) - 4) == p { print substr($2, 1, 8) }' /proc/net/tcp
}

# cannot_listen NAME WORD EXPECTED-MESSAGE
cannot_listen() {
  (cd "$work" && timeout 10 "$bin" -server "$2" > out 2> err)
  local status=$?
  expect "$1: status" 1 "$status"
  expect "$1: message" "$3" "$(cat "$work/err")"
  expect "$1: nothing on standard output" "" "$(cat "$work/out")"
}

cannot_listen "word that is no number" http "velkaro: cannot listen on http: invalid port \"http\""
cannot_listen "port out of range" 70000 "velkaro: cannot listen on 70000: invalid port \"70000\""
cannot_listen "port zero" 127.0.0.1:0 "velkaro: cannot listen on 127.0.0.1:0: invalid port \"0\""

port=$(free_port)
python3 -c '
import socket, sys, time
s = socket.socket(); s.bind(("127.0.0.1", int(sys.argv[1]))); s.listen(); time.sleep(60)' "$port" &
holder=$!
for _ in $(seq 1 50); do [ -n "$(listening_on "$port")" ] && break; sleep 0.1; done
cannot_listen "port taken" "$port" "velkaro: cannot listen on $port: address already in use"
kill "$holder"; wait "$holder" 2>/dev/null; holder=

# A bare port listens on the loopback address only.
port=$(free_port)
start_server "$work" -server "$port"
expect "bare port binds loopback" 0100007F "$(listening_on "$port")"
stop_server

# HOST:PORT chooses the address: 0.0.0.0 is every interface (reached here through loopback).
port=$(free_port)
start_server "$work" -server "0.0.0.0:$port"
expect "0.0.0.0 binds every interface" 00000000 "$(listening_on "$port")"
expect "served through loopback" '{"a":1}
200' "$(post / '{"code":"a = 1","variables":["a"]}')"
stop_server

# A start-up script that can't be read (here a directory) is reported; serving starts with the
# built-ins all the same.
mkdir "$work/startdir"
port=$(free_port)
start_server "$work" -server "$port" startdir
expect "unreadable script reported" "velkaro: cannot read script startdir: is a directory" "$(cat "$work/server.err")"
expect "built-ins without the script" '{"n":2}
200' "$(post / '{"code":"n = !len [1, 2]","variables":["n"]}')"
stop_server

exit $fail
