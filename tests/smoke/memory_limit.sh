#!/usr/bin/env bash
# A deep render whose reference orbit needs more memory than the program may have says so in
# one line with the bytes it asked for, exits 1 at once (before any iteration) and leaves no
# file behind, whether the limit comes from --iterations or from a small PNG file's view.
# The address space is limited with ulimit -v; a program built with a sanitizer cannot start
# under such a limit, and then the test says SKIP.
set -euo pipefail
program=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM
ulimit -c 0
fail() { echo "FAIL: $*"; exit 1; }
limit_kib=500000  # about half a GB: a reference of 16777216 iterations needs more

# Runs the program under the limit, keeping its stderr in $work/err and its status in status.
limited() {
  set +e
  (ulimit -v "$limit_kib"; timeout 120 "$program" "$@") 2>"$work/err"
  status=$?
  set -e
}

deep=(--deep --size 8x8 --centre -0.1,0,1e-30)
# A low limit needs little memory: drawn as ever under the same address-space limit.
limited --render "$work/low.png" "${deep[@]}" --iterations 256
if [ "$status" -ne 0 ]; then
  if grep -q Sanitizer "$work/err"; then
    echo "SKIP: a sanitizer's shadow memory does not fit in ${limit_kib} KiB"
    exit 77
  fi
  fail "a low limit under ${limit_kib} KiB: status $status: $(cat "$work/err")"
fi

# Under a tighter limit every thread is still started: a render on all the CPUs' threads, a
# few times over (a thread that could not be started ended the program now and then, from a
# thread of the scheduler's own, with status 134).
for attempt in 1 2 3 4 5; do
  set +e
  (ulimit -v 250000; timeout 120 "$program" --render "$work/tight.png" --size 8x8) 2>"$work/err"
  status=$?
  set -e
  [ "$status" -eq 0 ] || fail "a render under 250000 KiB, attempt $attempt: status $status: $(cat "$work/err")"
done
rm "$work/tight.png"

# The same view's PNG file holding a limit of 16777216: its text chunk rewritten, its CRC
# made again.
perl -e '
  my @table = map { my $c = $_; $c = $c & 1 ? 0xEDB88320 ^ ($c >> 1) : $c >> 1 for 1 .. 8; $c } 0 .. 255;
  sub crc { my $c = 0xFFFFFFFF; $c = $table[($c ^ $_) & 0xFF] ^ ($c >> 8) for unpack "C*", $_[0]; $c ^ 0xFFFFFFFF }
  local $/; my $png = <STDIN>; my $out = substr $png, 0, 8, "";
  while (length $png) {
    my ($n, $type) = unpack "Na4", $png; my $data = substr $png, 8, $n;
    substr $png, 0, 12 + $n, "";
    $data =~ s/\niterations 256\n/\niterations 16777216\n/ if $type eq "tEXt";
    $out .= pack("Na4", length $data, $type) . $data . pack("N", crc($type . $data));
  }
  print $out;' <"$work/low.png" >"$work/high.png"
grep -aq "iterations 16777216" "$work/high.png" || fail "the PNG file's limit was not rewritten"
echo "a PNG file of $(stat -c %s "$work/high.png") bytes holds a limit of 16777216"

echo "kept" >"$work/existing.png"
cases=(
  "iterations|$work/new.png|${deep[*]} --iterations 16777216"
  "file in the way|$work/existing.png|${deep[*]} --iterations 16777216"
  "png file|$work/from.png|--from $work/high.png"
)
for entry in "${cases[@]}"; do
  IFS='|' read -r name target arguments <<<"$entry"
  before=$(cat "$target" 2>/dev/null || true)
  # shellcheck disable=SC2086  # the arguments are words
  limited --render "$target" $arguments
  [ "$status" -eq 1 ] || fail "$name: status $status, not 1: $(cat "$work/err")"
  [ "$(wc -l <"$work/err")" -eq 1 ] || fail "$name: not one line: $(cat "$work/err")"
  grep -Eq '^mirokan: not enough memory for the reference orbit of 16777216 iterations: it needs [0-9.]+ GB \([0-9]+ bytes\)$' \
    "$work/err" || fail "$name: $(cat "$work/err")"
  [ "$(cat "$target" 2>/dev/null || true)" = "$before" ] || fail "$name: the target changed"
  left=$(ls -A "$work" | tr '\n' ' ')
  [ "$left" = "err existing.png high.png low.png " ] || fail "$name: files left: $left"
  echo "ok: $name: $(cat "$work/err")"
done
echo "PASS"
