#!/usr/bin/env bash
# Console fed from a pipe: the banner, then the echo of each entry by the kind of its result, with
# no prompts; entries continue on block words, open brackets and open quotes.
set -u
bin=$(readlink -f "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail=0

# check NAME INPUT EXPECTED-OUTPUT [EXPECTED-STATUS]
check() {
  local name=$1 input=$2 expected=$3 want_status=${4:-0}
  printf '%s' "$input" > "$work/in"
  (cd "$work" && "$bin" < in > out 2> err)
  local status=$?
  local os
  os=$(uname -s | tr '[:upper:]' '[:lower:]')
  printf '[Velkaro v4.3.5 on %s]\n%s' "$os" "$expected" > "$work/want"
  if ! cmp -s "$work/want" "$work/out"; then
    echo "FAIL $name: output differs (expected, then got):"
    diff "$work/want" "$work/out"
    fail=1
  fi
  if [ "$status" != "$want_status" ]; then
    echo "FAIL $name: exit status $status, expected $want_status"
    fail=1
  fi
  if [ -s "$work/err" ]; then
    echo "FAIL $name: standard error not empty:"
    cat "$work/err"
    fail=1
  fi
}

# One entry per kind of result; bare constants and names, print and out echo nothing more.
check echo-by-kind 'x = 5
!print x
x
42
1 + 2
f = 2.5
s = "q"
t = "say \"hi\""
b = 1 < 2
y = b.7
L = [1, "a", [true]]
p = {"a": 1, 2: L}
g = print
n = Nothing
sp = !span [1, 2]
r = !id x
!out "no echo"
!print ""
' '5
5
3
2.5
"q"
"say "hi""
true
b.7
[1, "a", [true]]
{"a": 1, 2: [1, "a", [true]]}
func.print
Nothing
int.[1, 2]
no echo
'

# Blocks take indented lines; the first line that is not indented ends the entry and begins the
# next one (an empty line is simply passed). A block statement echoes Nothing; a call its result.
check blocks 'x = 5
if x > 1:
    !print "big"
!print "next entry"
func twice v:
    return v * 2

!twice 4
for [1, 2] -> i:
    !out i

' '5
big
Nothing
next entry
Nothing
8
12Nothing
'

# Open brackets and quotes continue on unindented lines; a block word anywhere in a line (here
# "else" inside a text) makes the entry wait too. The line that ends each entry runs after it.
check brackets-and-quotes 'y = (1 +
2)
!print "after y"
q = "ab
cd"

w = "elsewhere"
!print "after w"
!print y
' '3
after y
"ab
cd"
"elsewhere"
after w
3
'

# else and case lines carry on the statement above them (else at the margin, case indented as
# in a script: a block's lines keep one indentation); error and switch open blocks as the other
# block words do.
check else-case-error-switch 'x = 3
if x > 5:
    !print "big"
else:
    !print "small"
while x > 5:
    x = 0
else:
    !print "no loop"
switch x:
    case 1:
        !print "one"
    case 3:
        !print "three"
switch:
    case x > 2:
        !print "over two"
error failed:
    y = 1 + nope
!print failed
error:
    z = 1 + nope
!print "quiet"
elsewhere = 4
!print elsewhere
' '3
small
Nothing
no loop
Nothing
three
Nothing
over two
Nothing
Nothing
true
Nothing
quiet
4
4
'

# At the end of input a pending entry runs when its brackets and quotes are closed.
check pending-block-at-end '!print "a"
if true:
    !print "runs at the end"' 'a
runs at the end
Nothing
'
check pending-carried-line-at-end 'if true:
    !print "block"
!print "last line"
' 'block
Nothing
last line
'

# One ")" too many keeps the entry open to the end of input, which drops it, as does a text
# still open there; the status is 0.
check unbalanced-to-the-end '!print "first"
z = 1)
!print "swallowed"
!print "swallowed too"
' 'first
'

check open-text-at-end '!print "first"
t = "never
closed
' 'first
'

# A last line without a line end is still an entry.
check last-line-unterminated '!print "a"
v = 7' 'a
7
'

# exit ends the console with its code.
check exit-status '!print "b"
!exit 3
!print "not reached"
' 'b
' 3

# SIGINT while an entry runs (Ctrl-C where no terminal is): the entry stops at a line end with a
# report of type interrupt, whether it loops at the top, in a function under an error block, in
# a pool or in a pause; processes started before stop with it; the console keeps every variable
# and goes on with the lines that follow. Each entry writes a mark file once it runs, and the
# signal is sent when the mark appears. Job control keeps SIGINT from being ignored in the
# background job.
interrupt_test() {
  set -m
  rm -f "$work/feed" "$work/mark"
  mkfifo "$work/feed"
  (cd "$work" && exec "$bin" < feed > out 2> err) &
  local pid=$!
  exec 3> "$work/feed"
  # interrupt ENTRY: sends the entry, waits for its mark, interrupts it.
  interrupt() {
    printf '%s\n' "$1" >&3
    local waited=0
    until [ -e "$work/mark" ]; do
      sleep 0.05
      waited=$((waited + 1))
      if [ $waited -gt $((200 * ${VELKARO_TIME_SCALE:-1})) ]; then
        echo "FAIL interrupt: the entry never ran: $1"
        fail=1
        break
      fi
    done
    sleep 0.2
    rm -f "$work/mark"
    kill -INT "$pid"
  }
  printf 'n = 0\nc = 0\nprocess r -> res:\n    while true:\n        c = 1\n\n' >&3
  interrupt 'if true:
    !write "mark", ""
    while true:
        n = n + 1
'
  interrupt 'func spin:
    !write "mark", ""
    while true:
        k = 1
error:
    !spin
!print "after the error block"'
  interrupt 'ins = [1, 2]
pool ins -> v, outs <- w:
    w = 0
    !write "mark", ""
    while true:
        w = w + 1
'
  interrupt 'if true:
    !write "mark", ""
    !sleep 600
'
  printf '!print n > 0, (!len outs), res\n' >&3
  exec 3>&-
  wait "$pid"
  local status=$?
  set +m
  local os
  os=$(uname -s | tr '[:upper:]' '[:lower:]')
  local report='Runtime error: keyboard interrupt!
Location: line %s
Action: %s
Type: interrupt
Line:
%s
'
  {
    printf '[Velkaro v4.3.5 on %s]\n0\n0\nNothing\n' "$os"
    printf "$report" 4 = 'n = n + 1'
    printf 'Nothing\n'
    printf "$report" 1 error 'error:'
    printf 'after the error block\n[1, 2]\n'
    printf "$report" 1 pool 'pool ins -> v, outs <- w:'
    printf "$report" 3 sleep '!sleep 600'
    printf 'true 2 [Nothing]\n'
  } > "$work/want"
  if ! cmp -s "$work/want" "$work/out"; then
    echo "FAIL interrupt: output differs (expected, then got):"
    diff "$work/want" "$work/out"
    fail=1
  fi
  if [ "$status" != 0 ] || [ -s "$work/err" ]; then
    echo "FAIL interrupt: status $status, standard error:"
    cat "$work/err"
    fail=1
  fi
}
interrupt_test

exit $fail
