#!/usr/bin/env bash
# The pointer over the picture in the real window on a virtual X server: the plain one after a
# drawing that ended, the busy one while a deep view's reference orbit is being computed
# (inside the set at 16777216 iterations it takes far longer than the test), and Stop leaves it
# as it is, as Stop in a drawing of 80 bits does: busy until a later drawing is complete.
#   stop_cursor_xvfb.sh PROGRAM EXPECTED_PICTURE_HELPER POINTER_CURSOR_HELPER RESOURCES
set -euo pipefail
program=$1 helper=$2 cursor=$3 resources=$4
source "$(dirname "$0")/../lib/xvfb.sh"
begin_window_test

start_xvfb 1280x1024
start_main_window
# pointer_is NAME: the pointer over the middle of the picture (the client area is 200 x 249
# below the menu bar) shows the cursor NAME: CROSS1 the plain one, CROSS2 the busy one.
pointer_is() {
  local X Y WIDTH HEIGHT SCREEN WINDOW shown
  eval "$(xdotool getwindowgeometry --shell "$window")"
  xdotool mousemove $((X + 100)) $((Y + HEIGHT - 249 + 100))
  shown=$("$cursor" "$resources/CROSS1.cur" "$resources/CROSS2.cur") || fail "the pointer's shape could not be read"
  [ "$shown" = "$resources/$1.cur" ]
}

"$helper" "$work/expected.bmp" 200 200 0 || fail "the helper could not compute the first picture"
picture_top "$work/expected.bmp" "$work/expected_top.png"
wait_until "the first picture on the screen" shows_picture "$work/expected_top.png"
wait_until "the plain pointer after the first drawing" pointer_is CROSS1

# Deep zoom on (the last item of the Position menu), 16777216 iterations (the last choice of
# deep zoom), and a deep view inside the set.
focus_main
xdotool key --clearmodifiers alt+p Up Return
focus_main
xdotool key --clearmodifiers alt+c Right End Return
type_view -0.1 0.1 1e-30
wait_until "the busy pointer while the reference orbit is computed" pointer_is CROSS2

stop() {  # the second item of the File menu
  focus_main
  xdotool key --clearmodifiers alt+f Down Return
}
# After Stop, the point input dialog: it comes once the keys before it have been taken.
stopped_pointer_is() {
  stop
  focus_main
  xdotool key --clearmodifiers ctrl+p
  focus_dialog "the point input dialog after Stop" '^Point Input$'
  xdotool key Tab Tab Tab Tab Return  # past the three boxes and OK, to Cancel
  wait_until "the point input dialog to close" window_gone '^Point Input$'
  pointer_is "$1" || fail "after Stop during the reference orbit the pointer is not $1"
}
stopped_pointer_is CROSS2
# Start (the first item) computes the orbit again, with the busy pointer; Stop again.
focus_main
xdotool key --clearmodifiers alt+f Return
wait_until "the busy pointer after Start" pointer_is CROSS2
stopped_pointer_is CROSS2
kill -0 "$app_pid" 2>/dev/null || fail "the program ended"
echo "PASS: the pointer is busy while a deep view's reference orbit is computed, and Stop leaves it so"
