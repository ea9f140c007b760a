#!/usr/bin/env bash
# Installs the Debian packages the project builds with, when they are missing.
set -euo pipefail
packages=(cmake ninja-build clang libclang-rt-14-dev g++ python3 pkg-config
          libgtest-dev libgmock-dev libbenchmark-dev liblcms2-dev libpng-dev libtiff-dev libisal-dev
          libcups2-dev cups-daemon cups-client strace
          libfltk1.3-dev libfontconfig-dev libx11-dev libx11-xcb-dev libxtst-dev xvfb fonts-dejavu-core
          fonts-liberation fonts-wqy-microhei)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "setup: installing ${missing[*]}"
  sudo_cmd=()
  [[ $(id -u) -ne 0 ]] && sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
