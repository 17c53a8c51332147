#!/usr/bin/env bash
# The command line: help and version, the script named by a word (never main.vkr in its place),
# words after the script left to it, and main.vkr when no word names a script.
set -u
bin=$(readlink -f "$1")
lib=$(dirname "$(readlink -f "$0")")/lib
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
source "$lib/checks.bash"

printf '!print "main"\n' > main.vkr
printf '!print "tool", (!len (!system "args"))\n' > tool.vkr
printf '!print "other"\n' > other.vkr

# case_ NAME STATUS STDOUT STDERR WORDS...
case_() {
  local name=$1 want_status=$2 want_out=$3 want_err=$4
  shift 4
  run_vkr "$name" "$@"
  check "$name: status" "$want_status" "$status"
  check "$name: output" "$want_out" "$(cat "$work/out")"
  check "$name: standard error" "$want_err" "$(cat "$work/err")"
}

printf '!print (!system "version")\n' > version.vkr
version="Velkaro $("$bin" version.vkr)"
case_ "--version" 0 "$version" "" --version
case_ "--version after a switch" 0 "$version" "" -safe --version
case_ "missing script, main.vkr present" 1 "" "velkaro: cannot find script: nothere.vkr" nothere.vkr
case_ "missing script after switches" 1 "" "velkaro: cannot find script: nothere.vkr" -safe -source nothere.vkr
case_ "missing script in server mode" 1 "" "velkaro: cannot find script: nothere.vkr" -server 5999 nothere.vkr
case_ "the first word that names a file runs" 0 "other" "" nothere.vkr other.vkr
case_ "no word: main.vkr" 0 "main" "" -safe
# Words after the script are the script's, help and version words too.
case_ "help word after the script" 0 "tool 3" "" tool.vkr --help
case_ "version word after the script" 0 "tool 4" "" -safe tool.vkr --version

# Help: the modes, every switch, where the guide is; on standard output with status 0.
for word in -h --help; do
  run_vkr "$word" "$word"
  check "$word: status" 0 "$status"
  check "$word: standard error" "" "$(cat "$work/err")"
  for part in "usage: velkaro" "open the console" "-server [PORT | HOST:PORT]" -debug -source -safe \
    --version docs/guide.md "man velkaro"; do
    grep -qF -- "$part" "$work/out" || { echo "FAIL $word: the usage lacks \"$part\""; fail=1; }
  done
done
check "-h and --help give the same usage" "$("$bin" -h)" "$("$bin" --help)"

exit "$fail"
