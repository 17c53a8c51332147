#!/usr/bin/env bash
# The Debian package built from the build tree of the binary under test: it holds velkaro, the
# server program, the man page, the guide and the editor files in their usual places, and
# unpacked into a scratch root it runs a script and serves code with -server from there.
set -u
bin=$(readlink -f "$1")
build=$(dirname "$bin")
here=$(cd "$(dirname "$0")" && pwd)
source "$here/lib/server.bash"
begin_server_test

if ! (cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work/out" > "$work/cpack.log" 2>&1); then
  echo "FAIL: cpack"
  cat "$work/cpack.log"
  exit 1
fi
deb=$(ls "$work"/out/velkaro_*.deb 2>/dev/null | head -1)
if [ -z "$deb" ]; then
  echo "FAIL: no .deb was written"
  exit 1
fi
expect "package name" velkaro "$(dpkg-deb -f "$deb" Package)"
printf '!print !system "version"\n' > "$work/v.vkr"
expect "package version" "$(cd "$work" && "$bin" v.vkr)" "$(dpkg-deb -f "$deb" Version)"

root="$work/root"
dpkg-deb -x "$deb" "$root"
for f in usr/bin/velkaro usr/libexec/velkaro/velkaro-server usr/share/man/man1/velkaro.1 \
  usr/share/doc/velkaro/guide.md usr/share/vim/vimfiles/syntax/velkaro.vim \
  usr/share/vim/vimfiles/ftdetect/velkaro.vim usr/share/velkaro/editors/velkaro.tmLanguage.json; do
  expect "installed $f" yes "$([ -s "$root/$f" ] && echo yes || echo no)"
done
expect "velkaro is executable" yes "$([ -x "$root/usr/bin/velkaro" ] && echo yes || echo no)"

# A script run by the installed program.
mkdir "$work/run"
printf 'x = 2 ^ 70\np = !jsonp "{\\"a\\": [1]}"\n!print "installed", x, p.a\n' > "$work/run/s.vkr"
expect "script from the package" 'installed 1180591620717411303424 [1]' \
  "$(cd "$work/run" && "$root/usr/bin/velkaro" s.vkr 2>&1)"

# -server from there starts the packaged server program, which answers a request.
bin="$root/usr/bin/velkaro"
port=$(free_port)
start_server "$work/run" -server "$port"
expect "server from the package" '{"y":6}
200' "$(post / '{"code":"y = 2 * 3","variables":["y"]}')"
stop_server
exit $fail
