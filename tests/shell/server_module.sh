#!/usr/bin/env bash
# Server mode comes from a module loaded by "-server": found beside the executable or in the
# installation's library folder, and a clear message with exit status 1 when it can't be used.
# Runs and scripts never load it.
set -u
bin=$(readlink -f "$1")
here=$(cd "$(dirname "$0")" && pwd)
source "$here/lib/server.bash"
begin_server_test

# The module as installed: the installed binary finds it and serves.
cmake --install "$(dirname "$bin")" --prefix "$work/prefix" > /dev/null
bin="$work/prefix/bin/velkaro"
port=$(free_port)
start_server "$work" -server "$port"
expect "installed module serves" '{"a":2}
200' "$(post / '{"code":"a = 1 + 1","variables":["a"]}')"
stop_server

# cannot_load NAME EXPECTED-MESSAGE: runs server mode with the copy in $work/alone.
cannot_load() {
  (cd "$work" && timeout 10 "$work/alone/velkaro" -server http > out 2> err)
  local status=$?
  expect "$1: status" 1 "$status"
  expect "$1: message" "$2" "$(cat "$work/err")"
  expect "$1: nothing on standard output" "" "$(cat "$work/out")"
}

# A file beside the executable is tried first, so these don't depend on what is installed.
mkdir "$work/alone"
cp "$bin" "$work/alone/velkaro"
module="$work/alone/velkaro_server.so"
: > "$module"
cannot_load "empty file" "velkaro: cannot load the server module: $module: file too short"
cp "$(ldd "$bin" | awk '/libm\.so/ { print $3 }')" "$module"
cannot_load "library without the entry" \
  "velkaro: cannot load the server module: $module: undefined symbol: VelkaroServe"

# No module anywhere: every place looked at is named (unless one is installed on this machine).
rm "$module"
(cd "$work" && timeout 10 "$work/alone/velkaro" -server http > out 2> err)
status=$?
if ! grep -q "cannot listen" "$work/err"; then
  expect "no module: status" 1 "$status"
  case "$(cat "$work/err")" in
    "velkaro: cannot load the server module: no module at $module, "*) ;;
    *) expect "no module: message" "velkaro: cannot load the server module: no module at $module, ..." "$(cat "$work/err")" ;;
  esac
fi

# A script run doesn't need the module at all.
echo '!print "ran"' > "$work/s.vkr"
expect "script without the module" ran "$("$work/alone/velkaro" "$work/s.vkr")"

exit $fail
