#!/usr/bin/env bash
# A build of the program alone, as scripts/run makes it, installs into a staging folder: the
# program, its help page, the desktop entry, the icon, the manual page, the AppStream data,
# the copyright and the changelog in the standard places, and nothing else. The Debian package
# made from that build builds nothing more, holds the same files, names its libraries as
# dependencies and passes Debian's checkers.
#   package.sh BUILD    BUILD: a configured build folder; its source is built afresh
set -euo pipefail
build=$1
source=$(sed -n 's/^Mirokan_SOURCE_DIR:STATIC=//p' "$build/CMakeCache.txt")
[ -n "$source" ] || { echo "FAIL: $build is not a configured build folder"; exit 1; }
if grep -qx 'MIROKAN_SANITIZE:BOOL=ON' "$build/CMakeCache.txt"; then
  echo "SKIP: the fresh build is the same as for the normal build folder, where this test runs"
  exit 0
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
run() {  # run LOG COMMAND...: the command's output only if it fails
  local log=$1; shift
  "$@" >"$work/$log" 2>&1 || { cat "$work/$log"; return 1; }
}

# Every file installed, under the prefix /usr.
installed=(
  usr/bin/mirokan
  usr/share/mirokan/mkhelp.htm
  usr/share/applications/mirokan.desktop
  usr/share/icons/hicolor/32x32/apps/mirokan.png
  usr/share/metainfo/example.mirokan.Mirokan.metainfo.xml
  usr/share/man/man1/mirokan.1.gz
  usr/share/doc/mirokan/copyright
  usr/share/doc/mirokan/changelog.gz
)
printf '%s\n' "${installed[@]}" | sort >"$work/expected"

# Configured as scripts/run configures (tests and benchmarks included), but without
# optimisation, which changes no file that is made or installed and builds faster.
run configure.log cmake -S "$source" -B "$work/build" -DCMAKE_BUILD_TYPE= || fail "configure"
run build.log cmake --build "$work/build" -j"$(nproc)" --target mirokan || fail "build of mirokan"
run install.log env DESTDIR="$work/stage" cmake --install "$work/build" --prefix /usr ||
  fail "the install after a build of the program alone"
(cd "$work/stage" && find . ! -type d | sed 's|^\./||' | sort) >"$work/staged"
diff "$work/expected" "$work/staged" || fail "the staged install's files differ (<: expected, >: installed)"
# An install through sudo leaves nothing in the build folder that its owner then needs to
# write: no scratch folder, and the list of the files installed is the install's alone.
[ ! -e "$work/build/desktop-entry" ] || fail "the install left its scratch folder in the build folder"
touch -d @0 "$work/build/install_manifest.txt"  # any rewrite dates it anew
entry="$work/stage/usr/share/applications/mirokan.desktop"
grep -qx 'Path=/usr/share/mirokan' "$entry" || fail "the entry does not start in the help page's folder"
grep -qx 'Categories=Graphics;' "$entry" || fail "the entry is not in Graphics"
grep -q '^Name\[ja\]=' "$entry" || fail "the entry has no Japanese name"

(cd "$work" && run cpack.log cpack --config "$work/build/CPackConfig.cmake" -G DEB -B "$work/package") ||
  fail "cpack"
built=$(find "$work/build/tests" "$work/build/bench" -type f -executable)
[ -z "$built" ] || fail "making the package built $(wc -l <<<"$built") programs more, such as $(head -1 <<<"$built")"
[ "$(stat -c %Y "$work/build/install_manifest.txt")" = 0 ] ||
  fail "making the package rewrote install_manifest.txt, the install's list of its files"
deb=$(ls "$work"/package/mirokan_*.deb)
dpkg -c "$deb" | awk '$6 !~ /\/$/ { sub(/^\.\//, "", $6); print $6 }' | sort >"$work/packed"
diff "$work/expected" "$work/packed" || fail "the package's files differ (<: expected, >: packed)"
depends=$(dpkg-deb -f "$deb" Depends)
for lib in libqt6widgets6 libqt6gui6 libqt6core6 libstdc++6 libhwy1; do
  echo "$depends" | grep -q "$lib" || fail "the package does not depend on $lib ($depends)"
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
echo "PASS: a build of the program alone installs and packs its eight files and builds nothing"
echo "      more; lintian, desktop-file-validate and appstreamcli accept them"
