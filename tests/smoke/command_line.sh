#!/usr/bin/env bash
# The program's command line needs no display: --help, --version, a batch render, clear
# refusals in one line, file names kept byte for byte, and a render on fewer CPUs than the
# machine has.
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
[ "$(cat "$work/err")" = "$(printf "mirokan: Unknown option '--bogus'\nTry 'mirokan --help'.")" ] ||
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
refused_in_time() {  # refused_in_time WHAT EXPECTED-MESSAGE COMMAND...: exits with 2 and the message, in time
  local what=$1 message=$2 status
  shift 2
  set +e
  QT_QPA_PLATFORM=offscreen timeout 20 "$@" >/dev/null 2>"$work/err"; status=$?
  set -e
  [ "$status" -ne 124 ] || fail "$what waits"
  [ "$status" -eq 2 ] || fail "$what exits with $status, not 2"
  grep -qF "$message" "$work/err" || fail "$what: $(cat "$work/err")"
}
refused_in_time "--from on a FIFO" "fifo.png: is not a regular file" \
  "$program" --render "$work/f.bmp" --from "$work/fifo.png"
refused_in_time "the window on a FIFO" "not $work/fifo.png" "$program" "$work/fifo.png"
refused_in_time "--from a missing file" "missing.png: cannot be read: No such file or directory" \
  "$program" --render "$work/f.bmp" --from "$work/missing.png"

# refused STATUS MESSAGE ARGS...: the program, run with ARGS and no display, exits with STATUS
# and prints MESSAGE alone on standard error.
refused() {
  local want=$1 message=$2
  shift 2
  set +e
  timeout 60 "$program" "$@" >/dev/null 2>"$work/err"; status=$?
  set -e
  [ "$status" -eq "$want" ] || fail "$* exits with $status, not $want: $(cat "$work/err")"
  [ "$(cat "$work/err")" = "$message" ] || fail "$*: the message is not '$message' but '$(cat "$work/err")'"
}
try=$'\nTry \'mirokan --help\'.'
# The window without a display, or with one that does not answer, is refused in one line.
refused 2 "mirokan: the window needs a display and none is given (DISPLAY or WAYLAND_DISPLAY); --render draws a picture without one"
DISPLAY=:65000 refused 2 \
  "mirokan: the window cannot be opened (could not connect to display :65000); --render draws a picture without a window"
refused 2 "mirokan: --size goes with --render, which draws a picture into a file without the window$try" --size 10x10
refused 2 "mirokan: --size 1000001x10 is too large: width and height are at most 1000000$try" \
  --render "$work/big.png" --size 1000001x10

# Deep zoom: a published deep place given by its centre, drawn past what 80 bits resolve; its PNG
# keeps the deep view, which --from draws again exactly.
spiral=-0.743643887037158704752191506114774,0.131825904205311970493132056385139,1e-30
"$program" --render "$work/deep.png" --deep --centre "$spiral" --size 32x24 --iterations 100000 2>"$work/err" ||
  fail "a deep render: $(cat "$work/err")"
[ ! -s "$work/err" ] || fail "a deep render without a terminal printed: $(cat "$work/err")"
[ "$(identify -format '%m %w %h' "$work/deep.png")" = "PNG 32 24" ] || fail "the deep PNG"
[ "$(identify -format '%k' "$work/deep.png")" -gt 8 ] || fail "the deep picture has no detail"
identify -verbose "$work/deep.png" | grep -q "Mirokan view: deep yes" || fail "the deep PNG keeps no deep view"
"$program" --render "$work/deep.bmp" --deep --centre "$spiral" --size 32x24 --iterations 100000 || fail "a deep BMP"
"$program" --render "$work/again.bmp" --from "$work/deep.png" --size 32x24 || fail "--from a deep PNG"
cmp -s "$work/deep.bmp" "$work/again.bmp" || fail "--from a deep PNG drew another picture"
refused 2 "mirokan: --view and --centre cannot be given together: each gives the whole view$try" \
  --render "$work/x.png" --view 0,0,1 --centre 0,0,1
refused 2 "mirokan: --iterations wants a whole number from 1 to 16777216 with --deep$try" \
  --render "$work/x.png" --iterations 0 --deep

# File names are bytes: a name that is not UTF-8 is written, read and opened as given, never
# as the name its bytes would have after a substitution (U+FFFD, "\xef\xbf\xbd"), whose file
# is left alone.
cd "$work"
printf 'precious\n' >$'\xef\xbf\xbd.bmp'
"$program" --render $'\xff.bmp' --size 10x10 || fail "a render to a name that is not UTF-8"
[ "$(cat $'\xef\xbf\xbd.bmp')" = precious ] || fail "a render to \\xff.bmp overwrote \\xef\\xbf\\xbd.bmp"
[ "$(identify -format '%m %w' $'\xff.bmp')" = "BMP3 10" ] || fail "no picture \\xff.bmp"
"$program" --render $'caf\xe9.png' --size 30x20 || fail "a render to a Latin-1 name"
[ "$(identify -format '%m %w' $'caf\xe9.png')" = "PNG 30" ] || fail "no picture caf\\xe9.png"
cp p.png $'d\xe9j\xe0.png'  # the view -1,-1,2
"$program" --render from.bmp --size 30x20 --from $'d\xe9j\xe0.png' || fail "--from a Latin-1 name"
"$program" --render direct.bmp --size 30x20 --view -1,-1,2
cmp -s from.bmp direct.bmp || fail "--from a Latin-1 name did not read that file's view"
# The window opens the file of that name: each of them is a PNG without a view, which the
# window refuses by its name before it needs a display.
for name in $'\xff' $'caf\xe9' $'\xef\xbf\xbd'; do cp plain.png "$name.png"; done
for name in $'\xff' $'caf\xe9'; do
  rm -f $'\xef\xbf\xbd.png'
  [ "$name" = $'\xff' ] && cp plain.png $'\xef\xbf\xbd.png'  # the name after a substitution
  set +e
  QT_QPA_PLATFORM=offscreen timeout 60 "$program" "$name.png" >/dev/null 2>"$work/err"; status=$?
  set -e
  [ "$status" -eq 2 ] || fail "opening $name.png exits with $status, not 2"
  grep -qxF "mirokan: $name.png: holds no view of this program" "$work/err" ||
    fail "the window did not open $name.png itself: $(cat "$work/err")"
done
cd - >/dev/null

# On fewer CPUs than the machine has (taskset, a container's CPU set) the render uses those it
# may run on, without the scheduler's warning; more threads than that are capped in one line.
if ! command -v taskset >/dev/null; then
  echo "SKIP: a render on one CPU (no taskset)"
elif [ "$(nproc --all)" -lt 2 ]; then
  echo "SKIP: a render on fewer CPUs than the machine has (it has one)"
else
  cpu=$(taskset -pc $$ | sed 's/.*: //; s/[-,].*//')  # the first CPU this test may run on
  taskset -c "$cpu" "$program" --render "$work/one.bmp" --size 64x48 2>"$work/err" || fail "a render on one CPU"
  [ ! -s "$work/err" ] || fail "a render on one CPU printed: $(cat "$work/err")"
  taskset -c "$cpu" "$program" --render "$work/one.bmp" --size 64x48 --threads 8 2>"$work/err" ||
    fail "a render with --threads 8 on one CPU"
  [ "$(cat "$work/err")" = "mirokan: --threads is more than the 1 CPU this process may use: computing with 1" ] ||
    fail "--threads 8 on one CPU: $(cat "$work/err")"
fi
# --find-minibrot needs no display and renders nothing: four lines, or status 1 and why.
"$program" --find-minibrot --centre -1.752,0.001,0.01 >"$work/found" 2>"$work/err" || fail "--find-minibrot"
[ "$(head -1 "$work/found")" = "period 3" ] && [ "$(wc -l <"$work/found")" -eq 4 ] ||
  fail "--find-minibrot printed: $(cat "$work/found")"
[ ! -s "$work/err" ] || fail "--find-minibrot said: $(cat "$work/err")"
set +e
"$program" --find-minibrot --centre 1,1,0.1 >"$work/found" 2>"$work/err"; status=$?
set -e
[ "$status" -eq 1 ] && [ ! -s "$work/found" ] || fail "--find-minibrot without a nucleus exits with $status"
grep -q "^mirokan: no minibrot of period up to 256 has its nucleus in the view" "$work/err" ||
  fail "--find-minibrot without a nucleus: $(cat "$work/err")"
echo "PASS: --help, --version, --render to BMP and PNG, a deep render and its PNG, refusals in one line, a PNG without a view, FIFOs and missing files, names that are not UTF-8 and a render on one CPU, and --find-minibrot"
