#!/usr/bin/env bash
# Hostile inputs: deep nesting, huge lines and numbers, broken text, cycles, deep recursion and
# scripts that cannot be read. Each case gives an exact report or output and exit status, and no
# case may end by a signal, a time-out or a sanitizer report.
set -u
bin=$(readlink -f "$1")
here=$(dirname "$(readlink -f "$0")")
work=$(mktemp -d)
trap 'chmod -R u+rwx "$work" 2>/dev/null; rm -rf "$work"' EXIT
mkdir "$work/run"
cd "$work/run" || exit 1
# shellcheck source=lib/checks.bash
source "$here/lib/checks.bash"

out() { cat "$work/out"; }

# report MESSAGE LINE ACTION TYPE SOURCE: the report of a failed line, as the interpreter prints it.
report() {
  printf 'Runtime error: %s\nLocation: line %s\nAction: %s\nType: %s\nLine:\n%s' "$1" "$2" "$3" "$4" "$5"
}

# case NAME EXPECTED_STATUS EXPECTED_OUTPUT ARGS...: runs the interpreter and compares.
case_() {
  local name=$1 want_status=$2 want_out=$3
  shift 3
  run_vkr "$name" "$@"
  check "$name: output" "$want_out" "$(out)"
  check "$name: status" "$want_status" "$status"
}

# 100,000 opening brackets, closed and unclosed. Closed, the line reports; unclosed, the bracket
# joins every later line to it and the tail reports the first bracket at the line it opened on.
python3 -c 'print("x = " + "(" * 100000 + "1" + ")" * 100000)' > parens.vkr
line=$(cat parens.vkr)
case_ "100,000 brackets" 1 "$(report "syntax error: brackets nested too deeply" 1 syntax syntax "$line")" parens.vkr
python3 -c 'print("!print \"first\"\nx = " + "(" * 100000 + "1\n!print \"swallowed\"")' > open.vkr
open_line=$(sed -n 2p open.vkr)
case_ "100,000 unclosed brackets" 1 "$(printf 'first\n'; report "syntax error: ( opened here is never closed" 2 syntax syntax "$open_line")" open.vkr

# 3,000 nested blocks, each indented four spaces more than its header
python3 -c '
depth = 3000
lines = ["    " * i + "if true:" for i in range(depth)]
lines.append("    " * depth + "!print \"deep\"")
print("\n".join(lines))' > blocks.vkr
case_ "3,000 nested blocks" 0 "deep" blocks.vkr

# a 10 MB text literal on one line, and a line of 250,000 additions
python3 -c 'print("x = \"" + "a" * (10 * 1024 * 1024) + "\"\n!print !len x")' > long_text.vkr
case_ "10 MB line" 0 "10485760" long_text.vkr
python3 -c 'print("x = 0" + " + 1" * 250000 + "\n!print x")' > long_sum.vkr
case_ "250,000 additions on one line" 0 "250000" long_sum.vkr

# invalid UTF-8 in texts reads as one replacement character per bad byte; in names it is kept
printf 'x = "a\xff\xfeb"\n!print x, (!len x), (!upper x)\nfor x -> c:\n    !out (!cti c), ""\n!print\ny\xff = 3\n!print y\xff\n' > utf8.vkr
case_ "invalid UTF-8" 0 "$(printf 'a\xef\xbf\xbd\xef\xbf\xbdb 4 A\xef\xbf\xbd\xef\xbf\xbdB\n97 65533 65533 98 \n3')" utf8.vkr

# NUL bytes: kept inside a text, a word of their own in code. Shell variables cannot hold a NUL,
# so the output is compared as a file.
printf 'x = "a\0b"\n!print (!len x), (x == "a")\n\0\0\n!print "after"\nz = 1\0 + 2\n' > nul.vkr
run_vkr "NUL bytes" nul.vkr
printf '3 false\nafter\nRuntime error: Undeclared variable: 1\0\nLocation: line 5\nAction: +\nType: undeclared\nLine:\nz = 1\0 + 2\n' > nul.expected
cmp -s nul.expected "$work/out" || { echo "FAIL NUL bytes: output"; od -c "$work/out" | head; fail=1; }
check "NUL bytes: status" 1 "$status"

# a text literal that is never closed runs to the end; its line reports it, shown up to its
# first line end
printf '!print "before"\nx = "abc\n!print x\n' > unterminated.vkr
case_ "unterminated text literal" 1 "$(printf 'before\n'; report 'syntax error: " opened here is never closed' 2 syntax syntax 'x = "abc')" unterminated.vkr

# 10^100000 computed and printed in full: 100,001 digits, a 1 and then zeros
printf 'x = 10 ^ 100000\ns = !convert x, ""\n!print (!len s), (x // (10 ^ 99999)), (x %% 7)\n!print x\ny = 2 ^ (10 ^ 12)\n' > huge.vkr
run_vkr "10^100000" huge.vkr
check "10^100000: summary" "100001 10 4" "$(sed -n 1p "$work/out")"
check "10^100000: digits" "1$(printf '0%.0s' $(seq 100000))" "$(sed -n 2p "$work/out")"
check "10^100000: too large a power" "$(report "power too large" 5 ^ value "y = 2 ^ (10 ^ 12)")" "$(sed -n '3,$p' "$work/out")"
check "10^100000: status" 1 "$status"

# recursion 100,000 deep ends in a report
printf 'func down n:\n    if n == 0:\n        return 0\n    return 1 + (!down n - 1)\n!print "go"\n!down 100000\n!print "unreached"\n' > recursion.vkr
case_ "recursion 100,000 deep" 1 "$(printf 'go\n'; report "maximum recursion depth exceeded" 4 down recursion "return 1 + (!down n - 1)")" recursion.vkr

# a list and a pair that hold themselves, printed, copied into calls, sorted, mapped, handed to
# a pool and to a process, and filled into a template
cat > cycles.vkr <<'VKR'
l = [1, 2]
l = !sub l, l, 0
!print l, (!len l)
p = {"k": 1}
p = !sub p, p, "self"
!print p
func echo v:
    return v
c = !echo l
q = !echo p
!print c, q, (l == c), (!has l, 2)
s = !sort [l, l]
m = !map [l], echo
!print (!len s), m
both = [l, p]
pool both -> item, got <- out:
    out = item
!print got
process r -> rs, l:
    r = l
while (!len rs) == 0:
    wait = 1
!print rs, (!fmt "{l}")
VKR
case_ "cyclic list and pair" 0 '[[...], 2] 2
{"k": 1, "self": {...}}
[[...], 2] {"k": 1, "self": {...}} true true
2 [[[...], 2]]
[[[...], 2], {"k": 1, "self": {...}}]
[[[...], 2]] [[...], 2]' cycles.vkr

# scripts that cannot be read: a directory, a file without read permission, a missing path
mkdir a_dir
case_ "script is a directory" 1 "" a_dir
check "script is a directory: message" "velkaro: cannot read script a_dir: is a directory" "$(cat "$work/err")"
printf '!print "readable"\n' > locked.vkr
chmod 000 locked.vkr
if [ -r locked.vkr ]; then  # the superuser reads it anyway
  case_ "script without read permission (superuser)" 0 "readable" locked.vkr
else
  case_ "script without read permission" 1 "" locked.vkr
  check "script without read permission: message" \
    "velkaro: cannot read script locked.vkr: permission denied" "$(cat "$work/err")"
fi
case_ "missing script" 1 "" no_such_script.vkr
check "missing script: message" "velkaro: cannot find script: no_such_script.vkr" "$(cat "$work/err")"

# the same from inside a script: read and source of a directory
cat > read_dir.vkr <<'VKR'
error bad, d:
    x = !read "a_dir"
!print bad, d'"message", d'"type"
error bad, d:
    !source "a_dir"
!print bad, d'"message", d'"type"
VKR
case_ "read and source of a directory" 0 'true read a_dir: is a directory file
true read a_dir: is a directory sys' read_dir.vkr

exit "$fail"
