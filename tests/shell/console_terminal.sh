#!/usr/bin/env bash
# Console on a real terminal (tmux): prompts, in-line editing with the cursor keys, recall of an
# earlier line with Up, Ctrl-C discarding the entry being typed and stopping an entry that runs,
# Tab completion, Ctrl-D ending with status 0; the history kept between sessions in a file, and
# a history file that cannot be written.
set -u
bin=$(readlink -f "$1")
if ! command -v tmux >/dev/null; then
  echo "FAIL: tmux is not installed (scripts/setup.sh installs it)"
  exit 1
fi
work=$(mktemp -d)
sessions=0
sock=""
tmux_() { tmux -L "$sock" "$@"; }
trap 'for s in $(seq 1 $sessions); do tmux -L "vkr-console-$$-$s" kill-server 2>/dev/null; done; rm -rf "$work"' EXIT
fail=0

# Starts the console in a new session, on a tmux server of its own, with the environment words
# given (each NAME=VALUE, or -u NAME to unset one).
start_console() {
  if [ -n "$sock" ]; then tmux_ kill-server 2>/dev/null; fi
  sessions=$((sessions + 1))
  sock="vkr-console-$$-$sessions"
  local env_words=""
  for w in "$@"; do env_words+=" $(printf '%q' "$w")"; done
  tmux_ -f /dev/null new-session -d -x 100 -y 80 \
    "cd $(printf '%q' "$work") && env$env_words bash --norc --noprofile -c '\"$bin\"; echo status=\$?; sleep 60'"
}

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

os=$(uname -s | tr '[:upper:]' '[:lower:]')

# Editing, recall, Ctrl-C at the prompt, UTF-8.
start_console XDG_STATE_HOME="$work/state"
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

expected="[Velkaro v4.3.5 on $os]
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
?>>!print \"é\" + \"!\"
é!"
got=$(screen | head -n 13)
if [ "$got" != "$expected" ]; then
  echo "FAIL: terminal session differs"
  diff <(echo "$expected") <(echo "$got")
  fail=1
fi

# The lines typed are in the history file, one per line (the entry dropped with Ctrl-C was
# never read whole, so it is not there).
history="$work/state/velkaro/history"
want_history='x = 5
x = x + 1
x = x + 1
y = 210
if x > 1:
!print "é" + "!"'
if [ "$(cat "$history" 2>/dev/null)" != "$want_history" ]; then
  echo "FAIL: history file differs"
  diff <(echo "$want_history") <(cat "$history" 2>&1)
  fail=1
fi
if [ "$(stat -c %a "$history" 2>/dev/null)" != 600 ]; then
  echo "FAIL: the history file is not private to its owner: $(stat -c %a "$history" 2>&1)"
  fail=1
fi

# A second session recalls the first one's lines; Ctrl-C stops a running entry, which keeps its
# variables; Tab completes names and indents.
start_console XDG_STATE_HOME="$work/state"
wait_line "?>>"
tmux_ send-keys Up Up Up
wait_line '?>>y = 210'
tmux_ send-keys Enter
wait_line "210"
tmux_ send-keys "n = 0" Enter
wait_line "0"
tmux_ send-keys "if true:" Enter '    !print "looping"' Enter "    while true:" Enter \
  "        n = n + 1" Enter Enter
wait_line "looping"
tmux_ send-keys C-c
wait_line "Type: interrupt"
tmux_ send-keys "n > 0" Enter
wait_line "true"
tmux_ send-keys "total_apples = 3" Enter "total_pears = 4" Enter
wait_line "4"
tmux_ send-keys "!print tot" Tab "a" Tab Enter      # to the common part, then to the one name
wait_line "3"
tmux_ send-keys "tot" Tab Tab              # to the common part; there the names part ways: a list
wait_line "total_apples  total_pears"
tmux_ send-keys C-u "func greet who:" Enter Tab 'return "hi " + who' Enter Enter
wait_line "Nothing"
tmux_ send-keys '!gre' Tab ' "bo"' Enter               # a function of the session
wait_line '"hi bo"'
tmux_ send-keys '!upp' Tab ' "up"' Enter               # a built-in
wait_line '"UP"'
# An else typed without indentation carries on the if; the line that ends the entry runs next.
tmux_ send-keys "if n < 0:" Enter '    !print "negative"' Enter "else:" Enter \
  '    !print "positive"' Enter '!print "next"' Enter
wait_line "next"
tmux_ send-keys C-d
wait_line "status=0"
expected_tail='?>>n > 0
true
?>>total_apples = 3
3
?>>total_pears = 4
4
?>>!print total_apples
3
?>>total_
total_apples  total_pears
?>>func greet who:
 >>    return "hi " + who
 >>
Nothing
?>>!greet "bo"
"hi bo"
?>>!upper "up"
"UP"
?>>if n < 0:
 >>    !print "negative"
 >>else:
 >>    !print "positive"
 >>!print "next"
positive
Nothing
next'
got=$(screen | grep -A 100 -xF '?>>n > 0' | head -n 26)
if [ "$got" != "$expected_tail" ]; then
  echo "FAIL: completion session differs"
  diff <(echo "$expected_tail") <(echo "$got")
  fail=1
fi
report=$(screen | grep -B 1 -A 7 -F 'Runtime error: keyboard interrupt!')
expected_report='looping
^CRuntime error: keyboard interrupt!
Location: line 4
Action: =
Type: interrupt
Line:
n = n + 1
?>>n > 0
true'
if [ "$report" != "$expected_report" ]; then
  echo "FAIL: interrupt report differs"
  diff <(echo "$expected_report") <(echo "$report")
  fail=1
fi

# Without XDG_STATE_HOME the history is ~/.velkaro_history.
mkdir "$work/home"
start_console -u XDG_STATE_HOME HOME="$work/home"
wait_line "?>>"
tmux_ send-keys "h = 1" Enter
wait_line "1"
tmux_ send-keys C-d
wait_line "status=0"
if [ "$(cat "$work/home/.velkaro_history" 2>&1)" != "h = 1" ]; then
  echo "FAIL: ~/.velkaro_history does not hold the line typed"
  fail=1
fi

# A history that cannot be written (its directory would have to be a file) costs nothing: the
# console works and says nothing about it.
touch "$work/blocked"
start_console XDG_STATE_HOME="$work/blocked"
wait_line "?>>"
tmux_ send-keys "1 + 1" Enter
wait_line "2"
tmux_ send-keys C-d
wait_line "status=0"
got=$(screen | grep -v '^?>>')  # the prompt lines hold what was typed
expected="[Velkaro v4.3.5 on $os]
2
status=0"
if [ "$got" != "$expected" ]; then
  echo "FAIL: console with an unwritable history differs"
  diff <(echo "$expected") <(echo "$got")
  fail=1
fi
exit $fail
