#!/usr/bin/env bash
# The Debian package, built by cpack from the built tree: its name, its contents and the
# run-time dependencies dpkg-shlibdeps found.
#   package_test.sh BUILD_DIR
set -euo pipefail
build=$(cd "${1:?build folder}" && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

(cd "$tmp" && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$tmp/out" >"$tmp/cpack.log" 2>&1) ||
  fail "cpack: $(cat "$tmp/cpack.log")"
debs=("$tmp"/out/torvanex_*.deb)
[[ ${#debs[@]} -eq 1 && -f ${debs[0]} ]] || fail "no package torvanex_*.deb: $(ls "$tmp/out")"
deb=${debs[0]}

contents=$(dpkg-deb -c "$deb" | awk '{print $NF}')
for f in ./usr/bin/torvanex ./usr/bin/torvanex-drive-emulator ./usr/share/torvanex/logo.sys \
         ./usr/share/torvanex/commobj.ini ./usr/share/applications/torvanex.desktop \
         ./usr/share/icons/hicolor/scalable/apps/torvanex.svg ./usr/share/metainfo/org.torvanex.Torvanex.metainfo.xml \
         ./usr/share/man/man1/torvanex.1.gz ./usr/share/man/man1/torvanex-drive-emulator.1.gz \
         ./usr/share/doc/torvanex/copyright ./usr/share/doc/torvanex/changelog.gz; do
  grep -qxF "$f" <<<"$contents" || fail "the package lacks $f"
done
grep -q '^\./usr/local' <<<"$contents" && fail "the package installs into /usr/local"

[[ $(dpkg-deb -f "$deb" Package) == torvanex ]] || fail "package name"

# The copyright file in the machine-readable format, the changelog compressed, its newest entry
# the package's version.
mkdir "$tmp/tree"
dpkg-deb -x "$deb" "$tmp/tree"
doc=$tmp/tree/usr/share/doc/torvanex
head -1 "$doc/copyright" | grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
  fail "copyright is not in the machine-readable format: $(head -1 "$doc/copyright")"
grep -q '^Files: \*$' "$doc/copyright" || fail "copyright has no paragraph for all files"
gzip -t "$doc/changelog.gz" || fail "changelog.gz is no gzip file"
zcat "$doc/changelog.gz" >"$tmp/changelog"
version=$(dpkg-parsechangelog -l "$tmp/changelog" --show-field Version)
[[ $version == "$(dpkg-deb -f "$deb" Version)" ]] || fail "the changelog's version $version is not the package's"
depends=$(dpkg-deb -f "$deb" Depends)
for lib in libqt6widgets6 libqt6printsupport6 libsodium23 libxlsxwriter libc6 qt6-translations-l10n; do
  grep -q "$lib" <<<"$depends" || fail "Depends lacks $lib: $depends"
done
echo "$(basename "$deb"): $(wc -l <<<"$contents") entries; Depends: $depends"
