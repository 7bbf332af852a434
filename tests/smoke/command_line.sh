#!/usr/bin/env bash
# The program's command line needs no display: --help, --version, a batch render, and a
# clear refusal of an unknown option.
set -euo pipefail
program=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM
fail() { echo "FAIL: $*"; exit 1; }

[ "$("$program" --version)" = "Mirokan 3.1" ] || fail "--version"
"$program" --help | grep -q -- '--render FILE.bmp' || fail "--help"
set +e
"$program" --bogus >"$work/out" 2>"$work/err"; status=$?
set -e
[ "$status" -eq 2 ] || fail "an unknown option exits with $status, not 2"
[ "$(cat "$work/err")" = "$(printf "mirokan: Unknown option 'bogus'\nTry 'mirokan --help'.")" ] ||
  fail "an unknown option: not one line and a pointer to --help: $(cat "$work/err")"
"$program" --render "$work/p.bmp" --size 64x48 --interlaced --pattern 8 2>"$work/err" || fail "--render"
[ ! -s "$work/err" ] || fail "a render without a terminal printed: $(cat "$work/err")"
[ "$(identify -format '%m %w %h' "$work/p.bmp")" = "BMP3 64 48" ] || fail "the rendered file"
# A PNG render carries its view; the window refuses a PNG without one before it opens.
"$program" --render "$work/p.png" --size 64x48 --view -1,-1,2 || fail "--render to PNG"
[ "$(identify -format '%m %w %h' "$work/p.png")" = "PNG 64 48" ] || fail "the rendered PNG"
identify -verbose "$work/p.png" | grep -q "Mirokan view: left -1" || fail "the PNG holds no view"
convert "$work/p.bmp" "$work/plain.png"
set +e
QT_QPA_PLATFORM=offscreen timeout 60 "$program" "$work/plain.png" >/dev/null 2>"$work/err"; status=$?
set -e
[ "$status" -eq 2 ] || fail "opening a PNG without a view exits with $status, not 2"
grep -q "plain.png: holds no view of this program" "$work/err" || fail "no clear message: $(cat "$work/err")"
# A FIFO is refused without waiting for a writer, by --from and by the window's FILE.png (which
# takes only a file named .png); a file that cannot be read says why.
mkfifo "$work/fifo.png"
refused() {  # refused WHAT EXPECTED-MESSAGE COMMAND...: exits with 2 and the message, in time
  local what=$1 message=$2 status
  shift 2
  set +e
  QT_QPA_PLATFORM=offscreen timeout 20 "$@" >/dev/null 2>"$work/err"; status=$?
  set -e
  [ "$status" -ne 124 ] || fail "$what waits"
  [ "$status" -eq 2 ] || fail "$what exits with $status, not 2"
  grep -qF "$message" "$work/err" || fail "$what: $(cat "$work/err")"
}
refused "--from on a FIFO" "fifo.png: is not a regular file" \
  "$program" --render "$work/f.bmp" --from "$work/fifo.png"
refused "the window on a FIFO" "not $work/fifo.png" "$program" "$work/fifo.png"
refused "--from a missing file" "missing.png: cannot be read: No such file or directory" \
  "$program" --render "$work/f.bmp" --from "$work/missing.png"
echo "PASS: --help, --version, --render to BMP and PNG, an unknown option and a PNG without a view"
