#!/usr/bin/env bash
# Installing into a staging folder puts the program, its help page, the desktop entry, the
# icon, the manual page and the AppStream data in the standard places; the Debian package
# holds the same files, names its libraries as dependencies and passes Debian's checkers.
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
for f in ./usr/share/man/man1/mirokan.1.gz ./usr/share/doc/mirokan/copyright \
         ./usr/share/doc/mirokan/changelog.gz ./usr/share/metainfo/example.mirokan.Mirokan.metainfo.xml; do
  grep -qx "$f" "$work/files" || fail "the package has no $f"
done

# Debian's own checkers accept the package, its desktop entry and its AppStream data: not an
# error, not a warning.
lintian --tag-display-limit 0 "$deb" >"$work/lintian" 2>&1 || true
if grep -E '^[EW]: ' "$work/lintian"; then fail "lintian reports the above"; fi
desktop-file-validate "$entry" >"$work/desktop" 2>&1 || { cat "$work/desktop"; fail "desktop-file-validate"; }
[ ! -s "$work/desktop" ] || { cat "$work/desktop"; fail "desktop-file-validate warns"; }
appstreamcli validate --no-net "$work/stage/usr/share/metainfo/example.mirokan.Mirokan.metainfo.xml" \
  >"$work/appstream" 2>&1 || { cat "$work/appstream"; fail "appstreamcli validate"; }
if grep -E '^[EW]: ' "$work/appstream"; then fail "appstreamcli reports the above"; fi
echo "PASS: staged install and package hold the program, help page, entry, icon, manual page and"
echo "      AppStream data; lintian, desktop-file-validate and appstreamcli accept them"
