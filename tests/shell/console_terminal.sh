#!/usr/bin/env bash
# Console on a real terminal (tmux): prompts, in-line editing with the cursor keys, recall of an
# earlier line with Up, Ctrl-C discarding the entry being typed, Ctrl-D ending with status 0.
set -u
bin=$(readlink -f "$1")
if ! command -v tmux >/dev/null; then
  echo "FAIL: tmux is not installed (scripts/setup.sh installs it)"
  exit 1
fi
sock="vkr-console-$$"
tmux_() { tmux -L "$sock" "$@"; }
trap 'tmux_ kill-server 2>/dev/null' EXIT
fail=0

tmux_ -f /dev/null new-session -d -x 100 -y 40 \
  "bash --norc --noprofile -c '\"$bin\"; echo status=\$?; sleep 60'"

screen() { tmux_ capture-pane -p | sed -e 's/[[:space:]]*$//' | sed -e :a -e '/^\n*$/{$d;N;ba' -e '}'; }

# Waits (at most 10 s, times the build's time factor) until the screen holds a line equal to
# the text.
wait_line() {
  for _ in $(seq 1 $((100 * ${VELKARO_TIME_SCALE:-1}))); do
    screen | grep -qxF -- "$1" && return 0
    sleep 0.1
  done
  echo "FAIL: the screen never showed the line: $1"
  echo "--- screen:"
  screen
  exit 1
}

wait_line "?>>"
tmux_ send-keys "x = 5" Enter
wait_line "5"
tmux_ send-keys "x = x + 1" Enter
wait_line "6"
tmux_ send-keys Up Enter             # recalls "x = x + 1"
wait_line "7"
tmux_ send-keys "y = 10" Left Left "2" Enter
wait_line "210"
tmux_ send-keys "if x > 1:" Enter
wait_line " >>"
tmux_ send-keys "    !print 99" C-c  # the whole if entry is dropped
wait_line " >>    !print 99^C"
tmux_ send-keys '!print "é" + "!"' Enter
wait_line "é!"
tmux_ send-keys C-d
wait_line "status=0"

expected='[Velkaro v4.3.5 on linux]
?>>x = 5
5
?>>x = x + 1
6
?>>x = x + 1
7
?>>y = 210
210
?>>if x > 1:
 >>    !print 99^C
?>>!print "é" + "!"
é!'
got=$(screen | head -n 13)
expected=${expected/linux/$(uname -s | tr '[:upper:]' '[:lower:]')}
if [ "$got" != "$expected" ]; then
  echo "FAIL: terminal session differs"
  diff <(echo "$expected") <(echo "$got")
  fail=1
fi
exit $fail
