#!/usr/bin/env bash
# Server mode is a program of its own that "-server" starts in velkaro's place: found beside the
# executable or in the installation's program folder, and a clear message with exit status 1 when
# it can't be started. Scripts run without it.
set -u
bin=$(readlink -f "$1")
here=$(cd "$(dirname "$0")" && pwd)
source "$here/lib/server.bash"
begin_server_test

# The programs as installed: the installed velkaro finds the server program, which serves, reads
# the command line and keeps the switches.
cmake --install "$(dirname "$bin")" --prefix "$work/prefix" > /dev/null
bin="$work/prefix/bin/velkaro"
port=$(free_port)
echo 'started = !system "args"' > "$work/start.vkr"
start_server "$work" -server "$port" -safe "$work/start.vkr"
expect "installed program serves" '{"a":2,"started":["'"$bin"'","-server","'"$port"'","-safe","'"$work"'/start.vkr"]}
200' "$(post / '{"code":"a = 1 + 1","variables":["a","started"]}')"
expect "safe mode reaches the server" '{"t":"permission"}
200' "$(post / '{"code":"error f, why:\n    !write \"'"$work"'/w.txt\", \"x\"\nt = why.type","variables":["t"]}')"
stop_server

# cannot_start NAME EXPECTED-MESSAGE: runs server mode with the copy in $work/alone.
cannot_start() {
  (cd "$work" && timeout 10 "$work/alone/velkaro" -server http > out 2> err)
  local status=$?
  expect "$1: status" 1 "$status"
  expect "$1: message" "$2" "$(cat "$work/err")"
  expect "$1: nothing on standard output" "" "$(cat "$work/out")"
}

# A file beside the executable is tried first, so these don't depend on what is installed.
mkdir "$work/alone"
cp "$bin" "$work/alone/velkaro"
program="$work/alone/velkaro-server"
: > "$program"
cannot_start "not executable" "velkaro: cannot start server mode: $program: permission denied"
printf '\177ELF' > "$program"
chmod +x "$program"
cannot_start "not a program" "velkaro: cannot start server mode: $program: exec format error"

# No server program anywhere: every place looked at is named (unless one is installed on this
# machine).
rm "$program"
(cd "$work" && timeout 10 "$work/alone/velkaro" -server http > out 2> err)
status=$?
if ! grep -q "cannot listen" "$work/err"; then
  expect "no program: status" 1 "$status"
  case "$(cat "$work/err")" in
    "velkaro: cannot start server mode: no server program at $program, "*) ;;
    *) expect "no program: message" "velkaro: cannot start server mode: no server program at $program, ..." "$(cat "$work/err")" ;;
  esac
fi

# A script run doesn't need the server program at all.
echo '!print "ran"' > "$work/s.vkr"
expect "script without the server program" ran "$("$work/alone/velkaro" "$work/s.vkr")"

# Started by hand, the server program says how it is meant to start.
"$(dirname "$bin")/../libexec/velkaro/velkaro-server" > "$work/out" 2> "$work/err"
expect "by hand: status" 2 "$?"
expect "by hand: message" 'velkaro-server: start server mode with "velkaro -server"' "$(cat "$work/err")"

exit $fail
