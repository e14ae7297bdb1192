#!/usr/bin/env bash
# Installs what is missing for the program, builds only what it runs and installs (the program,
# the drive emulator and their manual pages; the tests, benchmarks and fuzzers and what they
# need come with scripts/test.sh), starts the emulator on a pseudo-terminal and opens the
# program connected to it. The console stays quiet: the build's
# output goes to a log file, with one progress line.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${TVX_BUILD_DIR:-build}
mkdir -p "$build"
log="$build/run-build.log"
: >"$log"
if ! bash scripts/install-deps.sh --program >>"$log" 2>&1; then
  echo "run.sh: installing the packages failed; see $log" >&2
  exit 1
fi
(
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo &&
    cmake --build "$build" -j "$(nproc)" --target torvanex torvanex-drive-emulator tvx_manpages
) >>"$log" 2>&1 &
builder=$!
# One line that tells how far the build is ("[done/all]" of the last step started).
while kill -0 "$builder" 2>/dev/null; do
  step=$(grep -o '^\[[0-9]*/[0-9]*\]' "$log" | tail -n 1 || true)
  printf '\rBuilding the program and the drive emulator %s (log: %s) ' "${step:-...}" "$log"
  sleep 2
done
if ! wait "$builder"; then
  printf '\n'
  echo "run.sh: the build failed; the end of $log:" >&2
  tail -n 25 "$log" >&2
  exit 1
fi
printf '\rBuilt the program and the drive emulator (log: %s).%*s\n' "$log" 10 ''
emu="$build/bin/torvanex-drive-emulator"
link="$build/ttyKVL2"
# The emulator's own lines (its pseudo-terminal's name) go to a log of their own.
"$emu" --link "$link" >"$build/emulator.log" 2>&1 &
emu_pid=$!
trap 'kill $emu_pid 2>/dev/null || true' EXIT
for _ in $(seq 50); do [[ -e "$link" ]] && break; sleep 0.1; done
echo "Torvanex runs against the drive emulator; close its main window (File > Exit) to stop."
"$build/bin/torvanex" --port "$link" "$@"
