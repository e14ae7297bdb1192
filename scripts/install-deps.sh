#!/usr/bin/env bash
# Installs the Debian 12 packages the build, the program and the tests need (as root).
# With --program only those that building, installing and running the program need
# (scripts/run.sh); without it also those of the tests, benchmarks and fuzzers.
set -euo pipefail
packages=(
  build-essential cmake ninja-build pkg-config ccache
  qt6-base-dev qt6-base-dev-tools libgl-dev
  qt6-translations-l10n   # Qt's own dialogs in German and French
  libxlsxwriter-dev libsodium-dev
  help2man file   # the manual pages; cpack's dependency search (dpkg-shlibdeps)
)
if [[ "${1:-}" != "--program" ]]; then
  packages+=(
    libgtest-dev libgmock-dev googletest libbenchmark-dev
    python3 poppler-utils
    desktop-file-utils appstream   # the install and package tests: validators
    clang libclang-rt-14-dev   # the fuzz tests: libFuzzer and the address/undefined-behaviour sanitizers
  )
fi
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
