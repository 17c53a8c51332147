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

# Blocks take indented lines; the first line that is not indented ends the entry and is dropped.
# A block statement echoes Nothing; a call echoes its result.
check blocks 'x = 5
if x > 1:
    !print "big"
!print "dropped"
func twice v:
    return v * 2

!twice 4
for [1, 2] -> i:
    !out i

' '5
big
Nothing
Nothing
8
12Nothing
'

# Open brackets and quotes continue on unindented lines; a block word anywhere in a line (here
# "else" inside a text) makes the entry wait too.
check brackets-and-quotes 'y = (1 +
2)
!print "dropped"
q = "ab
cd"

w = "elsewhere"
!print "dropped as well"
!print y
' '3
"ab
cd"
"elsewhere"
3
'

# A failing entry prints its report and echoes nothing; the console goes on with what was set.
check failure-goes-on 'a = 1
c = 1 + nope
!print a
' '1
Runtime error: Undeclared variable: nope
Location: line 1
Action: +
Type: undeclared
Line:
c = 1 + nope
1
'

# One ")" too many keeps the entry open to the end of input, which drops it; the status is 0.
check unbalanced-to-the-end '!print "first"
z = 1)
!print "swallowed"
!print "swallowed too"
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

exit $fail
