#!/usr/bin/env bash
# Installs the Debian packages the build, the tests, the benchmarks, the fuzzers and the format
# check need, but only those missing.
set -euo pipefail
packages=(build-essential cmake pkg-config libgmp-dev libmpfr-dev libedit-dev libcpp-httplib-dev
  libcurl4-openssl-dev nlohmann-json3-dev libutf8proc-dev libgtest-dev clang-14 libclang-rt-14-dev
  clang-format-14 lua5.4 wrk tmux curl python3 valgrind vim)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  sudo_cmd=""; [ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"
  $sudo_cmd apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -qq "${missing[@]}" >/dev/null
fi
