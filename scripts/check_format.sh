#!/usr/bin/env bash
# Checks that the C++ sources (src/, tests/unit/, fuzz/) are laid out as .clang-format says: names
# every file clang-format would change and exits non-zero when there is any. With --fix, rewrites
# those files in place instead (`make format`).
set -euo pipefail
cd "$(dirname "$0")/.."
format=$(command -v clang-format-14 || command -v clang-format || true)
if [ -z "$format" ]; then
  echo "check_format: clang-format is not installed (scripts/setup.sh installs it)" >&2
  exit 2
fi
mapfile -t files < <(git ls-files 'src/*.cpp' 'src/*.h' 'tests/unit/*.cpp' 'tests/unit/*.h' 'fuzz/*.cpp')
if [ "${1:-}" = "--fix" ]; then
  "$format" -i --style=file "${files[@]}"
  exit 0
fi
changed=()
for f in "${files[@]}"; do
  if ! "$format" --style=file --dry-run -Werror "$f" >/dev/null 2>&1; then changed+=("$f"); fi
done
if [ ${#changed[@]} -gt 0 ]; then
  echo "check_format: ${#changed[@]} files are not formatted (make format rewrites them):"
  printf '  %s\n' "${changed[@]}"
  exit 1
fi
echo "check_format: ${#files[@]} files formatted"
