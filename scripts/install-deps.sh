#!/usr/bin/env bash
# Installs the Debian 12 packages the build, the program and the tests need (as root).
set -euo pipefail
packages=(
  build-essential cmake ninja-build pkg-config ccache
  qt6-base-dev qt6-base-dev-tools libgl-dev
  qt6-translations-l10n   # Qt's own dialogs in German and French
  libxlsxwriter-dev libsodium-dev
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  python3 poppler-utils
  desktop-file-utils appstream help2man file   # the install and package tests: validators, manual pages, dpkg-shlibdeps
  clang libclang-rt-14-dev   # the fuzz tests: libFuzzer and the address/undefined-behaviour sanitizers
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
