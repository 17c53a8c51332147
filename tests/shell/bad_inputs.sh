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

# Data built by loops, sized by the build's time factor: sanitizer builds are several times slower.
# A build that collects at every line end makes every loop that builds data quadratic, so it passes
# a divisor of its own (VKR_DATA_DIVISOR).
scale=${VELKARO_TIME_SCALE:-1}
divisor=${VKR_DATA_DIVISOR:-$scale}
# Address-space limits (ulimit -v) cannot be combined with AddressSanitizer, which reserves
# terabytes of shadow memory at start: those cases are left to the other builds. A build links the
# sanitizer in (its name is in the binary) or loads it (the binary imports its start routine).
sanitized=0
grep -qa -e AddressSanitizer -e __asan_init "$bin" && sanitized=1

# A list nested 1,200,000 deep ([i, [i - 1, ... [0, []]]]) handed to a pool, which copies it,
# passed to a function, compared, sorted and printed: copies, equality, ordering, text forms and
# the collector walk it with stacks of their own, never the native stack.
deep=$((1200000 / divisor))
cat > deep_list.template <<'VKR'
l = []
i = 0
while i < DEPTH:
    l = [i, l]
    i += 1
both = [l]
pool both -> item, got <- out:
    out = !len item
func depth v:
    inner = v'1
    return !len inner
m = l
s = !sort [m, l]
t = !convert l, ""
!print got, (!depth l), (l == m), (!len s), (!len t)
VKR
sed "s/DEPTH/$deep/" deep_list.template > deep_list.vkr
text_length=$(python3 -c "print(2 + sum(len(str(i)) + 4 for i in range($deep)))")
# building and copying a million levels takes half a minute alone, and far longer on a loaded machine
VKR_TIME_LIMIT=$((600 * scale)) case_ "list nested $deep deep" 0 "[2] 2 true 2 $text_length" deep_list.vkr

# A list that holds the same list twice prints both; only a list or pair that holds itself
# prints [...] or {...}.
cat > twice.vkr <<'VKR'
l = [1]
m = !append l, l
!print m
p = {"a": [1, 2]}
q = [p, p, p'"a", p'"a"]
!print q
VKR
case_ "the same list twice" 0 '[1, [1]]
[{"a": [1, 2]}, {"a": [1, 2]}, [1, 2], [1, 2]]' twice.vkr

# Recursion through a sort key, a map function and code that loads itself meets the recursion
# limit, with a report at once.
cat > sort_key.vkr <<'VKR'
func key x:
    s = !sort [1, 2], key
    return x
s = !sort [1, 2], key
VKR
case_ "recursion through a sort key" 1 "$(report "maximum recursion depth exceeded" 2 sort recursion "s = !sort [1, 2], key")" sort_key.vkr
cat > map_fn.vkr <<'VKR'
func again x:
    m = !map [x], again
    return x
m = !map [1], again
VKR
case_ "recursion through map" 1 "$(report "maximum recursion depth exceeded" 2 map recursion "m = !map [x], again")" map_fn.vkr
printf '!source "self.vkr"\n' > self.vkr
case_ "a script that sources itself" 1 "$(report "maximum recursion depth exceeded" 1 source recursion '!source "self.vkr"')" self.vkr
printf 'c = "!run c"\n!run c\n' > run_self.vkr
case_ "code that runs itself" 1 "$(report "maximum recursion depth exceeded" 1 run recursion '!run c')" run_self.vkr
printf 'c = "v = !runf c"\nv = !runf c\n' > runf_self.vkr
case_ "code that runs itself for a value" 1 "$(report "maximum recursion depth exceeded" 1 runf recursion 'v = !runf c')" runf_self.vkr

# A program whose output never ends is stopped past the bound on collected output.
printf '!print "before"\nx = $yes\n!print "unreached"\n' > endless.vkr
case_ "endless collected output" 1 "$(printf 'before\n'; report "Error executing command: output of yes passed 64 MiB; the program was stopped" 2 '$$' sys 'x = $yes')" endless.vkr

# Memory runs out: a text doubled forty times is an "out of memory" report (type memory), which
# an error block catches; the script goes on. A list nested 100,000 deep is still copied and
# printed in a small address space, and a process whose task cannot get its usual stack runs on a
# smaller one that still holds 10,000 nested calls.
if [ "$sanitized" = 0 ]; then
  cat > doubling.vkr <<'VKR'
!print "start"
error bad, info:
    s = "ab"
    repeat 40:
        s = s + s
!print bad, info'"message", info'"type"
s = "ab"
repeat 40:
    s = s + s
!print "unreached"
VKR
  # run_limited KB NAME ARGS...: run_vkr in an address space of KB kilobytes (one malloc arena,
  # whose reservations would otherwise fill it)
  run_limited() {
    local kb=$1
    shift
    (ulimit -v "$kb"; export MALLOC_ARENA_MAX=1; run_vkr "$@"; echo "$status" > "$work/status"; exit "$fail") || fail=1
    status=$(cat "$work/status")
  }
  run_limited 1500000 "doubled text" doubling.vkr
  check "doubled text: status" 1 "$status"
  check "doubled text: output" "$(printf 'start\ntrue out of memory memory\n'; report "out of memory" 9 + memory "s = s + s")" "$(out)"
  small_deep=$((100000 / divisor))
  sed -e "s/DEPTH/$small_deep/" -e '/^both\|^pool\|^    out/d' -e 's/!print got, /!print /' deep_list.template > deep_small.vkr
  run_limited 500000 "list nested 100,000 deep in 500 MB" deep_small.vkr
  check "list nested 100,000 deep in 500 MB: output" "2 true 2 $(python3 -c "print(2 + sum(len(str(i)) + 4 for i in range($small_deep)))")" "$(out)"
  cat > small_stack.vkr <<'VKR'
func down n:
    if n == 0:
        return 0
    return (!down n - 1) + 1
process r -> rs:
    r = !down 10000
while (!len rs) == 0:
    wait = 1
!print rs
VKR
  run_limited 1100000 "process on a smaller stack" small_stack.vkr
  check "process on a smaller stack: output" "[10000]" "$(out)"
  # forty processes when the address space runs short: those that get a thread run, and the first
  # that gets none is a report; the script never waits for a process that was not started
  cat > many.vkr <<'VKR'
func down n:
    if n == 0:
        return 0
    return (!down n - 1) + 1
i = 0
while i < 40:
    process r -> rs, i:
        r = !down 3000
    i += 1
while (!len rs) < 40:
    wait = 1
!print (!len rs), rs'0
VKR
  run_limited 1200000 "forty processes short of memory" many.vkr
  case "$(out)" in
    "40 3000") ;;
    "Runtime error: cannot start the process: "*"Type: sys"*) ;;
    *) echo "FAIL forty processes short of memory: $(out)"; fail=1 ;;
  esac
fi

# A script ended by SIGTERM, SIGINT or SIGHUP with its output in a file: what it printed is
# written before it ends, and it ends by the signal. The signal's default is restored for the
# script, as a background job's SIGINT is ignored otherwise.
cat > endless_loop.vkr <<'VKR'
i = 0
while i < 1000:
    !print "line", i
    i += 1
while true:
    x = 1
VKR
for sig in TERM INT HUP; do
  env --default-signal="$sig" "$bin" endless_loop.vkr > "$work/out" 2> "$work/err" &
  pid=$!
  sleep "$scale"  # the printing is over long before: the output stays buffered, so it cannot be seen
  kill -"$sig" "$pid"
  wait "$pid"
  status=$?
  check "SIG$sig: status" "$((128 + $(kill -l "$sig")))" "$status"
  check "SIG$sig: printed lines kept" "1000 line 999" "$(wc -l < "$work/out") $(tail -n 1 "$work/out")"
done

exit "$fail"
