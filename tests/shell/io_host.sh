#!/usr/bin/env bash
# The host side of the console and file built-ins: input from a pipe and from a terminal, exit
# statuses, the host names system gives, and the permission bits of written files.
set -u
bin=$(readlink -f "$1")
work=$(mktemp -d)
sock_base="vkr-io-host-$$"
sock=$sock_base
cleanup() {
  command -v tmux >/dev/null && for s in "$sock_base" "$sock_base-redirected"; do tmux -L "$s" kill-server 2>/dev/null; done
  rm -rf "$work"
}
trap cleanup EXIT
cd "$work" || exit 1
fail=0

check() {  # NAME EXPECTED GOT
  if [ "$2" != "$3" ]; then
    echo "FAIL $1:"
    diff <(echo "$2") <(echo "$3")
    fail=1
  fi
}

# input from a pipe: no prompt is shown, lines come without their ends, the end of input is an
# interrupt report that ends the script with status 1.
cat > ask.vkr <<'VKR'
!out "start "
a = !input "first? "
b = !input "second? "
!print "[" + a + "]", "[" + b + "]"
c = !input "third? "
!print "unreached"
VKR
got=$(printf 'one two\r\n\n' | "$bin" ask.vkr)
status=$?
check "input from a pipe" 'start [one two] []
Runtime error: keyboard interrupt!
Location: line 5
Action: input
Type: interrupt
Line:
c = !input "third? "' "$got"
check "input at end of input: status" 1 "$status"

# exit codes, with what was printed before flushed to a file
for code in 0 5 255; do
  printf '!print "bye"\n!exit %s\n!print "never"\n' "$code" > bye.vkr
  "$bin" bye.vkr > bye.out
  check "exit $code: status" "$code" "$?"
  check "exit $code: output" "bye" "$(cat bye.out)"
done

# system names the real host, in lower case
case "$(uname -m)" in
  x86_64) arch=amd64 ;;
  aarch64) arch=arm64 ;;
  *) arch=$(uname -m) ;;
esac
printf '!print (!system "os"), (!system "arch")\n' > host.vkr
check "host names" "$(uname -s | tr 'A-Z' 'a-z') $arch" "$("$bin" host.vkr)"

# write creates files readable and writable by all but executable by none; mkdir gives 0777
printf '!write "f.txt", "x"\n!mkdir "dir/sub"\n' > perms.vkr
(umask 000 && "$bin" perms.vkr)
check "written file mode" "666" "$(stat -c %a f.txt)"
check "made directory mode" "777 777" "$(stat -c %a dir) $(stat -c %a dir/sub)"

# input on a terminal: the prompt is shown, the line is edited, Ctrl-C is an interrupt report
if ! command -v tmux >/dev/null; then
  echo "FAIL: tmux is not installed (scripts/setup.sh installs it)"
  exit 1
fi
cat > term.vkr <<'VKR'
a = !input "name? "
!print "got " + a
error bad, d:
    b = !input "again? "
!print d'"message", d'"type"
VKR
tmux_() { tmux -L "$sock" "$@"; }
tmux_ -f /dev/null new-session -d -x 80 -y 20 \
  "bash --norc --noprofile -c '\"$bin\" term.vkr; echo status=\$?; sleep 60'"
screen() { tmux_ capture-pane -p | sed -e 's/[[:space:]]*$//' | sed -e :a -e '/^\n*$/{$d;N;ba' -e '}'; }
# Waits (at most 10 s, times the build's time factor) for a screen line starting with the text.
wait_for() {
  for _ in $(seq 1 $((100 * ${VELKARO_TIME_SCALE:-1}))); do
    screen | grep -q -- "^$1" && return 0
    sleep 0.1
  done
  echo "FAIL: the screen never showed: $1"
  screen
  exit 1
}
wait_for "name?"
tmux_ send-keys "wrld" Left Left Left "o" Enter
wait_for "got world"
wait_for "again?"
tmux_ send-keys "abc" C-c
wait_for "status="
check "input on a terminal" 'name? world
got world
again? abc^C
keyboard interrupt! interrupt
status=0' "$(screen)"

# with standard output going to a file, the prompt and the editing still show on the terminal;
# a server of its own, since a new session started while the first server shuts down can fail
tmux_ kill-server 2>/dev/null
sock="$sock_base-redirected"
printf 'a = !input "file? "\n!print "got " + a\n' > redirected.vkr
tmux_ -f /dev/null new-session -d -x 80 -y 20 \
  "bash --norc --noprofile -c '\"$bin\" redirected.vkr > redirected.out; echo status=\$?; sleep 60'"
wait_for "file?"
tmux_ send-keys "typed" Enter
wait_for "status="
check "prompt with output to a file: screen" 'file? typed
status=0' "$(screen)"
check "prompt with output to a file: output" "got typed" "$(cat redirected.out)"
exit $fail
