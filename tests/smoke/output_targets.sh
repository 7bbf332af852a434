#!/usr/bin/env bash
# --render against every kind of target a careful tool must handle: devices, FIFOs, standard
# output, links, modes, files an ordinary user may or may not write, immutable files, and
# interruptions. Never a lost file, a hidden failure, or a special file replaced.
# Runs as root and as an ordinary user; the rows that need root say SKIP without it.
set -euo pipefail
program=$1
work=$(mktemp -d)
chmod 755 "$work"
render=""  # a render running in the background, ended with the test
cleanup() {
  [ -z "$render" ] || kill -KILL "$render" 2>/dev/null || true
  chattr -i "$work"/* 2>/dev/null || true
  chmod -R u+rwX "$work" 2>/dev/null || true  # the folders locked on purpose, given back
  rm -rf "$work"
}
trap cleanup EXIT
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM
ulimit -c 0  # no core files from the signals that make one
source "$(dirname "$0")/../lib/wait_until.sh"  # wait_until, and wait_timeout for any one state
fail() { echo "FAIL: $*"; exit 1; }
skip() { echo "SKIP: $*"; }
root=false
[ "$(id -u)" -ne 0 ] || root=true

# A copy of the program that any user may run, for the rows run as an ordinary user.
cp "$program" "$work/mirokan"
program="$work/mirokan"
small=(--size 64x48 --iterations 256)
"$program" --render "$work/reference.bmp" "${small[@]}"
same() { cmp -s "$work/reference.bmp" "$1"; }
# A render that would take hours: it must be refused or interrupted long before it ends.
huge=(--size 20000x20000 --iterations 131072 --view -0.7454296,0.113,1e-5)

run() {  # STATUS-VARIABLE COMMAND...: runs the command, keeping its stderr in $work/err
  local -n status_=$1; shift
  set +e
  "$@" 2>"$work/err"
  status_=$?
  set -e
}

# --- Devices: written into, never replaced. -------------------------------------------------
# Made here rather than the system's own, so that a fault replaces nothing of the system's;
# where devices may not be made or opened (without root, or by a container's rules), the rows
# are skipped.
if ! $root; then
  skip "devices: making a device node needs root"
elif mknod "$work/null" c 1 3 2>/dev/null && mknod "$work/full" c 1 7 2>/dev/null &&
   { : >"$work/null"; } 2>/dev/null && { : >"$work/full"; } 2>/dev/null; then
  run status "$program" --render "$work/null" "${small[@]}"
  [ "$status" -eq 0 ] && [ -c "$work/null" ] || fail "a null device: status $status, or replaced"
  run status "$program" --render "$work/full" "${small[@]}"
  [ "$status" -eq 1 ] || fail "a full device exits with $status, not 1"
  grep -q "cannot write $work/full: No space left on device" "$work/err" || fail "full device: $(cat "$work/err")"
  [ -c "$work/full" ] || fail "the full device was replaced"
  rm -f "$work/null" "$work/full"
else
  skip "device nodes cannot be made or opened here"
fi

# --- A FIFO: its reader gets the whole picture. ----------------------------------------------
mkfifo "$work/fifo"
cat "$work/fifo" >"$work/from-fifo" &
reader=$!
"$program" --render "$work/fifo" "${small[@]}" || fail "writing into a FIFO"
wait "$reader"
[ -p "$work/fifo" ] && same "$work/from-fifo" || fail "the FIFO's reader did not get the picture"

# --- Standard output, and never a terminal. --------------------------------------------------
"$program" --render - "${small[@]}" >"$work/stdout.bmp" || fail "--render -"
same "$work/stdout.bmp" || fail "the picture on standard output differs"
[ ! -e ./- ] || fail "a file named - was made"
"$program" --render /dev/stdout "${small[@]}" | cat >"$work/pipe.bmp" || fail "--render /dev/stdout into a pipe"
same "$work/pipe.bmp" || fail "the picture through /dev/stdout differs"
if command -v script >/dev/null; then
  run status script -qec "'$program' --render - ${small[*]}" /dev/null
  [ "$status" -eq 1 ] || fail "a picture to a terminal: status $status, not 1"
else
  skip "no script(1) to give standard output a terminal"
fi

# --- Links, also dangling: written through, the link stays. ----------------------------------
mkdir "$work/sub"
ln -s sub/real.bmp "$work/link.bmp"
echo old >"$work/sub/real.bmp"
ln -s sub/later.bmp "$work/dangling.bmp"
"$program" --render "$work/link.bmp" "${small[@]}" || fail "through a link"
"$program" --render "$work/dangling.bmp" "${small[@]}" || fail "through a dangling link"
[ -L "$work/link.bmp" ] && [ -L "$work/dangling.bmp" ] || fail "a link was replaced"
same "$work/sub/real.bmp" && same "$work/sub/later.bmp" || fail "a link's target was not written"

# --- An existing file keeps its mode, and its group where the user may. ----------------------
echo old >"$work/private.bmp"
chmod 600 "$work/private.bmp"
[ "$(id -u)" -ne 0 ] || chgrp daemon "$work/private.bmp"
group=$(stat -c %G "$work/private.bmp")
"$program" --render "$work/private.bmp" "${small[@]}" || fail "over a private file"
[ "$(stat -c '%a %G' "$work/private.bmp")" = "600 $group" ] || fail "mode or group: $(stat -c '%a %G' "$work/private.bmp")"
same "$work/private.bmp" || fail "the private file's contents"

# --- As an ordinary user: a read-only file, and a writable file in a locked folder. ----------
# Root runs these rows as nobody; an ordinary user runs them as itself.
as_user=()
if $root; then
  if command -v setpriv >/dev/null; then
    as_user=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
  else
    as_user=(none)
  fi
fi
if [ "${as_user[0]:-}" = none ]; then
  skip "no setpriv to run as an ordinary user"
else
  mkdir "$work/user" && echo old >"$work/user/readonly.bmp" && echo old >"$work/user/inplace.bmp"
  chmod 444 "$work/user/readonly.bmp"
  chmod 666 "$work/user/inplace.bmp"
  [ "$(id -u)" -ne 0 ] || chown nobody "$work/user"
  run status "${as_user[@]}" "$program" --render "$work/user/readonly.bmp" "${small[@]}"
  [ "$status" -eq 1 ] || fail "a read-only file: status $status, not 1"
  grep -q "cannot create $work/user/readonly.bmp: Permission denied" "$work/err" || fail "read-only: $(cat "$work/err")"
  [ "$(cat "$work/user/readonly.bmp")" = old ] || fail "the read-only file changed"
  chmod 555 "$work/user"
  run status "${as_user[@]}" "$program" --render "$work/user/inplace.bmp" "${small[@]}"
  [ "$status" -eq 0 ] || fail "a writable file in a locked folder: status $status: $(cat "$work/err")"
  same "$work/user/inplace.bmp" || fail "the file in the locked folder was not written in place"
  [ "$(ls -A "$work/user" | wc -l)" -eq 2 ] || fail "something was left in the locked folder"
  chmod 755 "$work/user"
fi

# --- An immutable file: refused at once, not after hours of rendering. -----------------------
echo old >"$work/fixed.bmp"
if ! $root; then
  skip "immutable files: chattr +i needs root"
elif chattr +i "$work/fixed.bmp" 2>/dev/null; then
  run status timeout "$wait_timeout" "$program" --render "$work/fixed.bmp" "${huge[@]}"
  [ "$status" -ne 124 ] || fail "an immutable file was not refused within ${wait_timeout}s"
  [ "$status" -eq 1 ] || fail "an immutable file: status $status, not 1"
  grep -q "Operation not permitted" "$work/err" || fail "immutable: $(cat "$work/err")"
  chattr -i "$work/fixed.bmp"
  [ "$(cat "$work/fixed.bmp")" = old ] || fail "the immutable file changed"
else
  skip "this file system has no immutable files"
fi

# --- Mounts: a file mounted on its own is written into; a file on an overlay whose layers ---
# lie on other file systems (so that it reports another device than its folder) is replaced
# whole, never rewritten in place: a reader holding the old file keeps the old bytes.
mounted=()
unmount() { local m; for m in "${mounted[@]}"; do umount "$m" 2>/dev/null || true; done; mounted=(); }
trap 'unmount; cleanup' EXIT
if ! $root; then
  skip "mounts: mounting needs root"
else
  mkdir "$work/mnt" && echo old >"$work/mnt/bound.bmp" && echo other >"$work/mnt/source.bmp"
  if mount --bind "$work/mnt/source.bmp" "$work/mnt/bound.bmp" 2>/dev/null; then
    mounted+=("$work/mnt/bound.bmp")
    run status "$program" --render "$work/mnt/bound.bmp" "${small[@]}"
    [ "$status" -eq 0 ] || fail "a file mounted on its own: status $status: $(cat "$work/err")"
    same "$work/mnt/source.bmp" || fail "the file mounted on its own was not written into"
    [ "$(ls -A "$work/mnt" | wc -l)" -eq 2 ] || fail "something was left beside the mounted file: $(ls -A "$work/mnt")"
  else
    skip "a file cannot be mounted on its own here"
  fi
  mkdir "$work/mnt/lower" "$work/mnt/layers" "$work/mnt/merged"
  if mount -t tmpfs tmpfs "$work/mnt/layers" 2>/dev/null && mounted=("$work/mnt/layers" "${mounted[@]}") &&
     mkdir "$work/mnt/layers/upper" "$work/mnt/layers/work" &&
     mount -t overlay overlay -o "lowerdir=$work/mnt/lower,upperdir=$work/mnt/layers/upper,workdir=$work/mnt/layers/work,xino=off" \
       "$work/mnt/merged" 2>/dev/null; then
    mounted=("$work/mnt/merged" "${mounted[@]}")
    echo old >"$work/mnt/merged/picture.bmp"
    exec 3<"$work/mnt/merged/picture.bmp"
    run status "$program" --render "$work/mnt/merged/picture.bmp" "${small[@]}"
    [ "$status" -eq 0 ] || fail "a file on an overlay: status $status: $(cat "$work/err")"
    same "$work/mnt/merged/picture.bmp" || fail "the file on an overlay was not written"
    [ "$(cat <&3)" = old ] || fail "the file on an overlay was rewritten in place, not replaced whole"
    exec 3<&-
  else
    skip "no overlay with its layers on other file systems can be mounted here"
  fi
  unmount
fi

# --- Interrupted: the old file kept, no partial file left, ended by the signal. -------------
# Every signal that ends a process by default (but SIGKILL, and the faults that a sanitizer's
# build handles itself). Started with every signal at its default, as from a terminal: a
# script's background job would otherwise ignore SIGINT and SIGQUIT.
partials() { find "$1" -name '.*mirokan-partial*' | grep -q .; }
only_the_old_file() {  # FOLDER WHAT: nothing but the old file, unchanged
  [ "$(ls -A "$1")" = keep.bmp ] || fail "$2 left: $(ls -A "$1")"
  [ "$(cat "$1/keep.bmp")" = old ] || fail "$2: the old file changed"
}
start_huge_render() {  # starts the render of $work/sig/keep.bmp, waits for its partial file
  echo old >"$work/sig/keep.bmp"
  env --default-signal "$program" --render "$work/sig/keep.bmp" "${huge[@]}" &
  render=$!
  wait_until "the partial file of the render" partials "$work/sig"
}
mkdir "$work/sig"
for signal in HUP INT QUIT ABRT USR1 USR2 PIPE ALRM TERM STKFLT XCPU VTALRM PROF IO PWR SYS RTMIN RTMAX; do
  start_huge_render
  kill -s "$signal" "$render"
  run status wait "$render"
  render=""
  [ "$status" -eq $((128 + $(kill -l "$signal"))) ] || fail "SIG$signal: status $status"
  only_the_old_file "$work/sig" "SIG$signal"
done
run status bash -c "ulimit -f 64; exec '$program' --render '$work/sig/keep.bmp' --size 2000x2000"
[ "$status" -eq $((128 + $(kill -l XFSZ))) ] || fail "the file-size limit: status $status"
only_the_old_file "$work/sig" "the file-size limit"

# The folder moved away mid-render: the partial file is removed from where it went.
start_huge_render
mv "$work/sig" "$work/sig-moved"
kill -s TERM "$render"
run status wait "$render"
render=""
[ "$status" -eq $((128 + $(kill -l TERM))) ] || fail "SIGTERM after the folder moved: status $status"
only_the_old_file "$work/sig-moved" "SIGTERM after the folder moved"

# A closed pipe ends the render as it would any program: by SIGPIPE.
set +e
"$program" --render - --size 2000x2000 | head -c 10 >/dev/null
status=${PIPESTATUS[0]}
set -e
[ "$status" -eq $((128 + $(kill -l PIPE))) ] || fail "writing into a closed pipe: status $status"

# Signals ignored at start (nohup, a script's own choice) stay ignored: the render goes on to
# the end. It writes into a FIFO that is read only after the signals were sent, so the render
# is certainly running, past its start, when they come.
mkfifo "$work/ignored"
"$program" --render "$work/big.bmp" --size 700x500 --iterations 256
for way in "nohup" "env --ignore-signal=HUP,INT"; do
  $way "$program" --render - --size 700x500 --iterations 256 </dev/null >"$work/ignored" 2>"$work/err" &
  render=$!
  { head -c 2 >/dev/null; kill -s HUP "$render"; kill -s INT "$render"; cat; } <"$work/ignored" >"$work/got.bmp"
  run status wait "$render"
  render=""
  [ "$status" -eq 0 ] || fail "$way: SIGHUP or SIGINT ended the render (status $status): $(cat "$work/err")"
  cmp -s <(tail -c +3 "$work/big.bmp") "$work/got.bmp" || fail "$way: the picture differs"
done

echo "PASS: devices, a FIFO, standard output, links, modes, user rights, immutable files, signals, a moved folder, signals left ignored"
