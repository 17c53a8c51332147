#!/usr/bin/env bash
# Gathers every script of the repository into one folder as fuzzing seeds, one file each: the .vkr
# files, the scripts the shell tests write out from here-documents, and the guide's examples.
set -eu
out=$1
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
n=0
seed() { cat > "$out/$n.vkr"; n=$((n + 1)); }
while IFS= read -r f; do seed < "$f"; done < <(find tests examples bench docs -name '*.vkr' 2>/dev/null | sort)
# Here-documents fenced by VKR in the shell tests, and ```vkr blocks in the guide.
for f in tests/shell/*.sh docs/*.md; do
  awk -v out="$out" -v base="$n-$(basename "$f")" '
    /<<.?VKR.?$/ { inside = 1; name = out "/" base "-" (++k) ".vkr"; next }
    /^```vkr/ { inside = 1; name = out "/" base "-" (++k) ".vkr"; next }
    inside && (/^VKR$/ || /^```$/) { inside = 0; close(name); next }
    inside { print > name }' "$f"
done
echo "seeds: $(find "$out" -type f | wc -l) scripts"
