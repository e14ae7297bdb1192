#!/usr/bin/env bash
# The installed program: `cmake --install` into a temporary prefix, the desktop entry and the
# AppStream metadata through the system's validators, the manual pages, then the installed
# program started against the installed emulator (offscreen) through the identification of the
# drive, with a fresh home: it fills the user's data folder from the installed copy and writes
# nothing into the installed folder.
#   install_test.sh BUILD_DIR
set -euo pipefail
build=$(cd "${1:?build folder}" && pwd)
tmp=$(mktemp -d)
emu_pid=
cleanup() {
  [[ -n $emu_pid ]] && kill "$emu_pid" 2>/dev/null || true
  chmod -R u+w "$tmp" 2>/dev/null || true
  rm -rf "$tmp"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

prefix=$tmp/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null
share=$prefix/share
for f in bin/torvanex bin/torvanex-drive-emulator share/torvanex/logo.sys share/torvanex/commobj.ini \
         share/torvanex/paraset.ini share/torvanex/motor.ini share/torvanex/kxe.ini share/torvanex/catalogue.tsv \
         share/applications/torvanex.desktop share/icons/hicolor/scalable/apps/torvanex.svg \
         share/metainfo/org.torvanex.Torvanex.metainfo.xml share/man/man1/torvanex.1.gz \
         share/man/man1/torvanex-drive-emulator.1.gz; do
  [[ -e $prefix/$f ]] || fail "not installed: $f"
done

desktop-file-validate "$share/applications/torvanex.desktop" || fail "desktop entry"
grep -q '^Categories=.*Development;.*Electronics;' "$share/applications/torvanex.desktop" || fail "categories"
appstreamcli validate --no-net "$share/metainfo/org.torvanex.Torvanex.metainfo.xml" >/dev/null ||
  fail "AppStream metadata: $(appstreamcli validate --no-net "$share/metainfo/org.torvanex.Torvanex.metainfo.xml")"

# The manual pages: the options from --help, the user's files and the serial-port group.
# The pages' source with roff's escaped hyphens as plain ones.
page=$(zcat "$share/man/man1/torvanex.1.gz" | sed 's/\\-/-/g')
for want in "--data-dir" "--port" "--offline" ".local/share/torvanex" "dialout" "adduser"; do
  grep -qF -- "$want" <<<"$page" || fail "torvanex.1 lacks $want"
done
emu_page=$(zcat "$share/man/man1/torvanex-drive-emulator.1.gz" | sed 's/\\-/-/g')
for want in "--link" "--data-dir" "--fault"; do
  grep -qF -- "$want" <<<"$emu_page" || fail "torvanex-drive-emulator.1 lacks $want"
done

# The installed copy is read only, as in /usr/share.
chmod -R a-w "$share/torvanex"
before=$(cd "$share/torvanex" && find . -type f -exec sha256sum {} + | sort)

link=$tmp/drive
"$prefix/bin/torvanex-drive-emulator" --link "$link" >"$tmp/emulator.log" 2>&1 &
emu_pid=$!
for _ in $(seq 100); do [[ -e $link ]] && break; sleep 0.1; done
[[ -e $link ]] || fail "the emulator made no terminal: $(cat "$tmp/emulator.log")"
grep -q "built-in" "$tmp/emulator.log" && fail "the installed emulator did not find its objects"

home=$tmp/home
mkdir -p "$home"
log=$tmp/events.log
(cd "$tmp" && env -u XDG_DATA_HOME HOME="$home" QT_QPA_PLATFORM=offscreen TVX_E2E_LOG="$log" \
   TVX_E2E_ACTION=close timeout 120 "$prefix/bin/torvanex" --port "$link" >"$tmp/program.log" 2>&1) ||
  fail "the program did not end by itself: $(cat "$tmp/program.log"; cat "$log" 2>/dev/null)"
grep -q "^.*identified " "$log" || fail "the drive was not identified: $(cat "$log")"

user=$home/.local/share/torvanex
for f in logo.sys commobj.ini motor.ini kxe.ini; do
  [[ -f $user/$f ]] || fail "the user's data folder lacks $f"
  [[ -w $user/$f ]] || fail "the user's copy of $f is not writable"
done
after=$(cd "$share/torvanex" && find . -type f -exec sha256sum {} + | sort)
[[ $before == "$after" ]] || fail "the installed data folder changed"
echo "installed program identified the drive; data in $user"
