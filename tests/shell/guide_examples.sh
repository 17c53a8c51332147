#!/usr/bin/env bash
# Runs every example of docs/guide.md and README.md and compares it with the output printed
# beside it, so the documents cannot drift from the interpreter; renders the manual page. tests/shell/lib/doc_examples.py
# tells how examples are marked; each document's examples share one working folder, in order.
set -u
bin=$(readlink -f "$1")
root=$(pwd)
here=$(cd "$(dirname "$0")" && pwd)
source "$here/lib/server.bash"
work=$(mktemp -d)
trap 'stop_server; rm -rf "$work"' EXIT
export NO_PROXY=127.0.0.1 no_proxy=127.0.0.1
fail=0

mkdir "$work/bin"
ln -s "$bin" "$work/bin/velkaro"

# check_doc DOCUMENT: extracts and runs its examples in a fresh folder.
check_doc() {
  local doc=$1 ex_dir="$work/extracted/$1" run_dir="$work/run/$1"
  mkdir -p "$ex_dir" "$run_dir"
  if ! python3 "$here/lib/doc_examples.py" "$root/$doc" "$ex_dir"; then
    fail=1
    return
  fi
  local count=0 ex kind line status want_status args
  for ex in "$ex_dir"/*/; do
    [ -d "$ex" ] || continue
    kind=$(cat "$ex/kind")
    line=$(cat "$ex/line")
    case "$kind" in
      file)
        cp "$ex/code" "$run_dir/$(cat "$ex/name")"
        continue ;;
      vkr)
        cp "$ex/code" "$run_dir/example.vkr"
        mapfile -t args < "$ex/args"
        (cd "$run_dir" && timeout 60 "$bin" "${args[@]}" example.vkr < /dev/null > "$work/got" 2> /dev/null)
        status=$? ;;
      console)
        (cd "$run_dir" && timeout 60 "$bin" < "$ex/code" > "$work/got" 2> /dev/null)
        status=$? ;;
      sh)
        local code
        code=$(cat "$ex/code")
        if [ -n "$(cat "$ex/server")" ]; then
          # One server per document, started with the named script on the first such example.
          if [ -z "${server_pid:-}" ]; then
            port=$(free_port)
            start_server "$run_dir" -server "127.0.0.1:$port" "$(cat "$ex/server")"
          fi
          code=${code//127.0.0.1:5000/127.0.0.1:$port}
        fi
        (cd "$run_dir" && PATH="$work/bin:$PATH" timeout 60 bash -c "$code" < /dev/null > "$work/got" 2> /dev/null)
        status=$? ;;
    esac
    count=$((count + 1))
    want_status=$(cat "$ex/status")
    if ! cmp -s "$ex/expected" "$work/got" || [ "$status" != "$want_status" ]; then
      echo "FAIL $doc:$line (exit status $status, expected $want_status); expected, then got:"
      diff "$ex/expected" "$work/got"
      fail=1
    fi
  done
  stop_server
  if [ "$count" -eq 0 ]; then
    echo "FAIL $doc: no examples found"
    fail=1
  fi
}

check_doc docs/guide.md
check_doc README.md

# The manual page renders without warnings (where groff is installed).
if command -v groff > /dev/null; then
  warnings=$(groff -man -Tutf8 -ww -z "$root/docs/velkaro.1" 2>&1)
  if [ -n "$warnings" ]; then
    echo "FAIL docs/velkaro.1 renders with warnings:"
    echo "$warnings"
    fail=1
  fi
else
  echo "note: groff is not installed; docs/velkaro.1 was not rendered"
fi
exit $fail
