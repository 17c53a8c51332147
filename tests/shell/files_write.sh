#!/usr/bin/env bash
# write replaces a file as one step: a full disk, a file-size limit or a failing folder leaves the
# old content whole and no temporary file behind; the permission bits of a replaced file stay,
# a link has the file it names replaced, and what is not a regular file is written in place.
set -u
bin=$(readlink -f "$1")
work=$(mktemp -d)
full=""
cleanup() {
  [ -n "$full" ] && umount "$full" 2>/dev/null
  chmod -R u+rwx "$work" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
cd "$work" || exit 1
fail=0

check() {  # NAME EXPECTED GOT
  if [ "$2" != "$3" ]; then
    echo "FAIL $1:"
    diff <(printf '%s\n' "$2") <(printf '%s\n' "$3") | head -c 2000
    fail=1
  fi
}

# the files of a folder other than the named ones: a temporary left behind shows up here
others() {
  local dir=$1
  shift
  find "$dir" -mindepth 1 -maxdepth 1 $(printf -- '-not -name %s ' "$@") -printf '%f\n' | sort
}

# a script that writes 4 MiB over the file, catching the failure, then tells what it caught
cat > big.vkr <<'VKR'
big = "x"
repeat 22:
    big = big + big
error bad, info:
    words = !system "args"
    !write words'-1, big
!print bad, info'"type"
VKR

# 1. a full disk: a 1 MiB tmpfs when the machine lets this user mount one
mkdir disk
if mount -t tmpfs -o size=1m tmpfs disk 2>/dev/null; then
  full=$work/disk
  printf 'old content\n' > disk/kept.txt
  got=$("$bin" big.vkr disk/kept.txt 2>&1)
  check "full disk: report" "true sys" "$got"
  check "full disk: old content" "old content" "$(cat disk/kept.txt)"
  check "full disk: no temporary left" "" "$(others disk kept.txt)"
  umount disk && full=""
else
  echo "note: cannot mount a tmpfs here; the full disk is stood in for by the file-size limit"
fi

# 2. the same failure injected with a file-size limit (the signal it sends ignored)
printf 'old content\n' > limited.txt
got=$(trap '' XFSZ; ulimit -f 1024; "$bin" big.vkr limited.txt 2>&1)
check "file-size limit: report" "true sys" "$got"
check "file-size limit: old content" "old content" "$(cat limited.txt)"
check "file-size limit: no temporary left" "" "$(others . limited.txt big.vkr disk)"

# 3. a replaced file keeps its permission bits; a new one gets 0666 less the mask
cat > small.vkr <<'VKR'
!write "mode.txt", "new"
!write "fresh.txt", "new"
!write "link.txt", "through the link"
!write "/dev/null", "nothing"
VKR
printf 'old' > mode.txt
chmod 640 mode.txt
printf 'old' > target.txt
ln -s target.txt link.txt
(umask 022 && "$bin" small.vkr)
check "replaced file: content and mode" "new 640" "$(cat mode.txt) $(stat -c %a mode.txt)"
check "new file: mode" "644" "$(stat -c %a fresh.txt)"
check "link: target replaced, link kept" "through the link link" \
  "$(cat target.txt) $(stat -c %F link.txt | cut -d' ' -f2)"
check "no temporaries left" "" "$(others . limited.txt big.vkr small.vkr disk mode.txt fresh.txt target.txt link.txt)"

# 4. a writable file in a folder that may not be written: replaced in place (as any user but the
# superuser, who may write the folder anyway)
mkdir locked
printf 'old' > locked/f.txt
chmod 555 locked
printf '!write "locked/f.txt", "new"\n' > locked.vkr
"$bin" locked.vkr
check "file in a read-only folder" "new" "$(cat locked/f.txt)"
chmod 755 locked

exit "$fail"
