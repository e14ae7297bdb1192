#!/usr/bin/env bash
# Installs what is missing, builds, starts the drive emulator on a pseudo-terminal and opens
# the program connected to it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh
build=${TVX_BUILD_DIR:-build}
emu="$build/bin/torvanex-drive-emulator"
args=()
if [[ -x "$emu" ]]; then
  link="$build/ttyKVL2"
  "$emu" --link "$link" &
  emu_pid=$!
  trap 'kill $emu_pid 2>/dev/null || true' EXIT
  for _ in $(seq 50); do [[ -e "$link" ]] && break; sleep 0.1; done
  args+=(--port "$link")
else
  echo "run.sh: the drive emulator is not built yet; starting the program alone." >&2
fi
"$build/bin/torvanex" "${args[@]}" "$@"
