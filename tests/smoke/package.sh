#!/usr/bin/env bash
# Installing into a staging folder puts the program, its help page, the desktop entry and the
# icon in the standard places; the Debian package holds the same files and names its
# libraries as dependencies.
set -euo pipefail
build=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

DESTDIR="$work/stage" cmake --install "$build" --prefix /usr >/dev/null
for f in usr/bin/mirokan usr/share/mirokan/mkhelp.htm usr/share/applications/mirokan.desktop \
         usr/share/icons/hicolor/32x32/apps/mirokan.png; do
  [ -f "$work/stage/$f" ] || fail "the staged install has no $f"
done
entry="$work/stage/usr/share/applications/mirokan.desktop"
grep -qx 'Path=/usr/share/mirokan' "$entry" || fail "the entry does not start in the help page's folder"
grep -qx 'Categories=Graphics;' "$entry" || fail "the entry is not in Graphics"
grep -q '^Name\[ja\]=' "$entry" || fail "the entry has no Japanese name"

(cd "$work" && cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work/package" >/dev/null)
deb=$(ls "$work"/package/mirokan_*.deb)
dpkg -c "$deb" | awk '{print $6}' >"$work/files"
for f in ./usr/bin/mirokan ./usr/share/mirokan/mkhelp.htm ./usr/share/applications/mirokan.desktop \
         ./usr/share/icons/hicolor/32x32/apps/mirokan.png; do
  grep -qx "$f" "$work/files" || fail "the package has no $f"
done
depends=$(dpkg-deb -f "$deb" Depends)
for lib in libqt6widgets6 libqt6gui6 libqt6core6 libstdc++6; do
  echo "$depends" | grep -q "$lib" || fail "the package does not depend on $lib ($depends)"
done
echo "PASS: staged install and package hold the program, help page, entry and icon"
