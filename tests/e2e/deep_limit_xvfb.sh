#!/usr/bin/env bash
# The deep limit in the real window on a virtual X server. Started at 1.5 times the deepest
# width, a burst of wheel notches past it brings one error box, however many notches; with it
# closed, more notches change nothing and bring none (Point Input, asked for after them, is the
# next window to appear); after a zoom out, a notch back in is taken and the next one past the
# limit says so again.
#   deep_limit_xvfb.sh PROGRAM
set -euo pipefail
program=$1
source "$(dirname "$0")/../lib/xvfb.sh"
begin_window_test

start_xvfb 1280x1024
start_main_window --deep --view -0.75,0.1,1.5e-301030
# The error boxes: the windows of the program's title but the main one.
error_boxes() { xdotool search --onlyvisible --name '^Mirokan$' 2>/dev/null | grep -vx "$window" || true; }
boxes_shown() { [ "$(error_boxes | grep -c .)" -eq "$1" ]; }
wheel_in() {  # wheel_in NOTCHES: over the middle of the picture
  local X Y WIDTH HEIGHT SCREEN WINDOW
  eval "$(xdotool getwindowgeometry --shell "$window")"
  xdotool mousemove "$((X + 100))" "$((Y + HEIGHT - 150))"
  xdotool click --repeat "$1" --delay 30 4
}
close_box() {
  xdotool windowfocus --sync "$(error_boxes | head -1)" 2>/dev/null || true
  xdotool key Return
  wait_until "the error box to close" boxes_shown 0
}

focus_main
wheel_in 5
wait_until "the error box of a zoom past the limit" boxes_shown 1
close_box

wheel_in 3
focus_main
xdotool key --clearmodifiers ctrl+p
focus_dialog "the point input dialog" '^Point Input$'
boxes_shown 0 || fail "a zoom past the limit said so again at the same view"
xdotool key Tab Tab Tab Tab Return  # the other two boxes, OK, then Cancel
wait_until "the point input dialog to close" window_gone '^Point Input$'

focus_main
xdotool key --clearmodifiers ctrl+o
wheel_in 2
wait_until "the error box of the next zoom past the limit" boxes_shown 1
close_box
kill -0 "$app_pid" 2>/dev/null || fail "the program ended"
echo "PASS: a burst of notches past the deepest width says so once at that view, and again after a change"
