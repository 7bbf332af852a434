#!/usr/bin/env bash
# The real window on a virtual X server and the signals that end a process: it catches every
# one of them that is at its default when it starts (to remove a partial file first) and leaves
# an ignored one ignored; and a save that such a signal ends part-way leaves no file behind.
# The signal mid-save is the file-size limit's, which the system raises inside the save's own
# write: no timing decides whether the save is still running when it comes.
set -euo pipefail
program=$(readlink -f "$1")
source "$(dirname "$0")/../lib/xvfb.sh"
begin_window_test KILL

start_xvfb 1024x768
export HOME="$work/home"
mkdir -m 0700 "$HOME"
mkdir "$work/pictures"

# Every signal at its default but SIGHUP, ignored as under nohup; files of at most 64 KiB, less
# than the 120 KB of the picture at its first size.
(cd "$work/pictures" && ulimit -c 0 -f 64 && exec env --default-signal --ignore-signal=HUP "$program") \
  >"$work/app.log" 2>&1 &
app_pid=$!

wait_until "the main window" window_shown '^Mirokan$'

# What the running window does with each signal, from the system's own account of it.
mask() { echo $((16#$(awk -v k="$1:" '$1 == k { print $2 }' "/proc/$app_pid/status"))); }
has() { (( ($1 >> ($2 - 1)) & 1 )); }
caught=$(mask SigCgt) ignored=$(mask SigIgn)
for signal in INT QUIT ABRT USR1 USR2 PIPE ALRM TERM STKFLT XCPU XFSZ VTALRM PROF IO PWR SYS RTMIN RTMAX; do
  has "$caught" "$(kill -l "$signal")" || fail "the window does not catch SIG$signal"
done
has "$ignored" "$(kill -l HUP)" || fail "SIGHUP, ignored at start, is not ignored any more"
! has "$caught" "$(kill -l HUP)" || fail "SIGHUP, ignored at start, is caught"

# Save with the proposed name: the write passes the limit, SIGXFSZ ends the program.
xdotool windowfocus --sync "$(visible_window '^Mirokan$')" 2>/dev/null || true
xdotool key --clearmodifiers ctrl+s
wait_until "the save dialog" window_shown '^Save As$'
xdotool windowfocus --sync "$(visible_window '^Save As$')" 2>/dev/null || true
xdotool key Return
set +e
wait "$app_pid"
status=$?
set -e
app_pid=""
[ "$status" -eq $((128 + $(kill -l XFSZ))) ] || fail "the save ended with status $status, not by SIGXFSZ"
left=$(ls -A "$work/pictures")
[ -z "$left" ] || fail "the interrupted save left: $left"
echo "PASS: the window catches the signals that end it, keeps SIGHUP ignored, and an interrupted save leaves nothing"
