#!/usr/bin/env bash
# The layer check: every include in src/ runs down the layers, never up and never across where
# the layers must stay apart. Prints each include that breaks a rule, naming the file, its line
# and the header, and exits 1 when there is one.
#
#   scripts/check_layers.sh [path/to/src]
#
# The layers, bottom to top (a folder may include its own headers and any of a lower layer):
#   1 base                          symbols, the message catalogue, text and UTF-8 helpers
#   2 front, value                  source to actions; values (front and value apart)
#   3 engine                        the interpreter, run loop, operators, statements, collector
#   4 builtins, concurrency, json   registered libraries (may include each other)
#   5 console, server               the programs' modes (apart from each other)
#   main.cpp, directly in src/, may include anything.
set -euo pipefail
src=${1:-"$(dirname "$0")/../src"}
cd "$src"

declare -A rank=(
  [base]=1
  [front]=2 [value]=2
  [engine]=3
  [builtins]=4 [concurrency]=4 [json]=4
  [console]=5 [server]=5
)
# Folders of one layer that may include each other; other folders of a shared layer may not.
may_cross() {
  case "$1>$2" in
    builtins\>concurrency | builtins\>json | concurrency\>builtins | concurrency\>json | \
      json\>builtins | json\>concurrency) return 0 ;;
  esac
  return 1
}

bad=0
complain() {
  echo "layer check: $1" >&2
  bad=1
}

while IFS= read -r file; do
  folder=${file%%/*}
  if [[ -z ${rank[$folder]+set} ]]; then
    complain "$file: the folder $folder/ has no layer (add it to scripts/check_layers.sh)"
    continue
  fi
  while IFS=: read -r line header; do
    target=${header%%/*}
    [[ $header == */* ]] || continue  # a system header or one beside the file
    [[ $target == "$folder" ]] && continue
    if [[ -z ${rank[$target]+set} ]]; then
      complain "$file:$line includes \"$header\" from a folder with no layer"
    elif ((rank[$target] > rank[$folder])); then
      complain "$file:$line includes \"$header\": $target/ is a higher layer than $folder/"
    elif ((rank[$target] == rank[$folder])) && ! may_cross "$folder" "$target"; then
      complain "$file:$line includes \"$header\": $folder/ and $target/ must not include each other"
    fi
  done < <(grep -n '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$file" |
             sed -E 's/^([0-9]+):[^"]*"([^"]*)".*/\1:\2/')
done < <(find . -mindepth 2 -type f \( -name '*.h' -o -name '*.cpp' -o -name '*.def' \) |
           sed 's|^\./||' | sort)

if ((bad)); then
  echo "layer check: failed (the layers are listed at the top of scripts/check_layers.sh)" >&2
  exit 1
fi
echo "layer check: every include in src/ runs down the layers"
