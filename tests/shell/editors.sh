#!/usr/bin/env bash
# The editor files: the TextMate grammar compiles and tokenizes every example script and every
# script of the guide and the README to its end; Vim loads its syntax file headless without an
# error, detects *.vkr files and gives calls, texts, holes, shell lines and comments their groups.
set -u
root=$(pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail=0

python3 tests/shell/lib/textmate_check.py editors/textmate/velkaro.tmLanguage.json \
  examples/*.vkr bench/programs/*.vkr docs/guide.md README.md || fail=1

if ! command -v vim >/dev/null; then
  echo "FAIL: vim is not installed (scripts/setup.sh installs it)"
  exit 1
fi
cat > "$work/sample.vkr" <<'VKR'
# a comment
!print "a {x} b\n", 42, b.7
$echo {name} done
if true:
    x = Nothing
VKR
# Each check: LINE COLUMN GROUP, the syntax group at that place.
checks='1 3 velkaroComment
2 2 velkaroCall
2 9 velkaroString
2 11 velkaroHole
2 16 velkaroEscape
2 21 velkaroNumber
2 25 velkaroByte
3 1 velkaroShell
3 7 velkaroHole
4 1 velkaroStatement
4 4 velkaroConstant
5 9 velkaroConstant'
vim_script="$work/check.vim"
{
  echo 'let s:bad = []'
  echo 'if &filetype !=# "velkaro" | call add(s:bad, "filetype " . &filetype) | endif'
  echo 'if get(b:, "current_syntax", "") !=# "velkaro" | call add(s:bad, "syntax not loaded") | endif'
  echo 'if v:errmsg != "" | call add(s:bad, "error: " . v:errmsg) | endif'
  while read -r line col group; do
    echo "let s:got = synIDattr(synID($line, $col, 1), 'name')"
    echo "if s:got !=# '$group' | call add(s:bad, '$line:$col wants $group, has ' . s:got) | endif"
  done <<< "$checks"
  echo "call writefile(s:bad, '$work/vim.out')"
  echo 'qall!'
} > "$vim_script"
(cd "$work" && vim -Nu NONE -i NONE -es -c "set rtp^=$root/editors/vim" -c 'filetype on' \
  -c 'syntax on' -c 'edit sample.vkr' -S "$vim_script" </dev/null >/dev/null 2>&1)
if [ ! -f "$work/vim.out" ]; then
  echo "FAIL: vim did not run the checks"
  fail=1
elif [ -s "$work/vim.out" ]; then
  echo "FAIL: vim:"
  cat "$work/vim.out"
  fail=1
fi
exit $fail
