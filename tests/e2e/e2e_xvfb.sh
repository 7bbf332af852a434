#!/usr/bin/env bash
# The real program in a real window on a virtual X server, driven by synthetic mouse and
# keyboard input: wait for the first drawing, drag a rubber band, Ctrl+I, Ctrl+S and accept the
# proposed name; the saved picture must be the one the engine computes for that view. Then a
# double click on the tool window's zoom button, a menu shortcut from the tool window, Enter on
# Point Input's focused Cancel; then drag the splitter and check the picture's new size. With a scale factor of 2 (high DPI) the picture
# must still show one computed point per logical pixel, with crisp edges. Also: Init and Point
# Input's OK at the default view leave no step for Back; a wheel over the tool window's lists
# changes no setting; the PNG filter chosen in the save dialog is kept for a name typed with
# another extension; Help with the desktop's opener failing brings an error box; and the boxes
# and dialogs are shown clear of the tool window, which stays on top.
#
# Every wait waits for the state it needs (a window by its title, the picture on the screen
# equal to the engine's, a file by its name) and fails with a message after a timeout, so a
# busy machine makes the test slower, never wrong.
#   e2e_xvfb.sh PROGRAM EXPECTED_PICTURE_HELPER SCALE
set -euo pipefail
program=$1 helper=$2 scale=$3
source "$(dirname "$0")/../lib/xvfb.sh"
begin_window_test
fail_prefix=" (scale $scale)"

start_xvfb 1280x1024
export QT_SCALE_FACTOR="$scale"
# The desktop's opener, installed with no browser behind it: it says so and fails.
mkdir "$work/bin"
printf '#!/bin/sh\necho "xdg-open: no method available for opening $1" >&2\nexit 3\n' >"$work/bin/xdg-open"
chmod +x "$work/bin/xdg-open"
(cd "$work" && PATH="$work/bin:$PATH" exec "$program") >"$work/app.log" 2>&1 &
app_pid=$!

wait_until "the main window" window_shown '^Mirokan$'
window=$(visible_window '^Mirokan$')
eval "$(xdotool getwindowgeometry --shell "$window")"  # X Y WIDTH HEIGHT, in device pixels
menu=$((HEIGHT - 249 * scale))  # the client area is 200 x 249 below the menu bar
px=$((X)) py=$((Y + menu))      # the picture's top-left corner
at() { echo $((px + $1 * scale)) $((py + $2 * scale)); }

expect() {  # expect WHAT ARGS...: the engine's picture for ARGS, then wait until it is shown
  local what=$1
  shift
  "$helper" "$work/expected.bmp" 200 200 "$@" || fail "the helper could not compute $what"
  picture_top "$work/expected.bmp" "$work/expected_top.png"
  wait_until "$what on the screen" shows_picture "$work/expected_top.png"
}

# save_with_return FILE: Ctrl+S, wait for the save dialog, accept the proposed name with
# Return, wait for the dialog to close and for FILE to appear.
save_with_return() {
  focus_main
  xdotool key --clearmodifiers ctrl+s
  focus_dialog "the save dialog" '^Save As$'
  xdotool key Return
  wait_until "the save dialog to close" window_gone '^Save As$'
  wait_until "$1 to be written" test -f "$work/$1"
}

expect "the first picture" 0

# Init (the File menu's third item) and Point Input's OK without editing leave the default view
# as it was: Back is not offered for them. So after one zoom, Back, a Back that finds nothing
# and Forward, the zoomed view is shown (with a step kept for each, Forward would lead back to
# the default view).
focus_main
xdotool key --clearmodifiers alt+f Down Down Return
focus_main
xdotool key --clearmodifiers ctrl+p
focus_dialog "the point input dialog" '^Point Input$'
xdotool key Return
wait_until "the point input dialog to close" window_gone '^Point Input$'
focus_main
xdotool key --clearmodifiers ctrl+i
expect "the picture after Init, Point Input's OK and Ctrl+I" 1
xdotool key --clearmodifiers alt+Left
expect "the default view again after Back" 0
xdotool key --clearmodifiers alt+Left alt+Right
expect "the zoomed view after a second Back and Forward" 1
xdotool key --clearmodifiers alt+Left
expect "the default view after Back" 0

if [ "$scale" -gt 1 ]; then  # every logical pixel is a crisp block of scale x scale
  convert "$work/picture.png" -sample "$((100 / scale))%" -sample "$((100 * scale))%" "$work/blocks.png"
  differ=$(compare -metric AE "$work/picture.png" "$work/blocks.png" null: 2>&1 || true)
  [ "$differ" = "0" ] || fail "the picture is not drawn in crisp blocks ($differ pixels differ)"
fi

# Rubber band from (40, 30) to (140, 100) in picture pixels.
xdotool mousemove $(at 40 30) mousedown 1
for step in 1 2 3 4; do xdotool mousemove $(at $((40 + 25 * step)) $((30 + 17 * step))); done
xdotool mousemove $(at 140 100) mouseup 1
expect "the picture of the rubber band's view" 0 40 30 140 100

# Zoom in once with the keyboard, then save the finished picture.
focus_main
xdotool key --clearmodifiers ctrl+i
expect "the picture after Ctrl+I" 1 40 30 140 100
save_with_return Miro001.bmp
cmp -s "$work/Miro001.bmp" "$work/expected.bmp" || fail "the saved picture is not the engine's picture of the view"

# A double click on the tool window's zoom button zooms in twice: X11 delivers its second
# press as the double click itself.
tool=$(visible_window '^Tool$')
[ -n "$tool" ] || fail "no tool window"
eval "$(xdotool getwindowgeometry --shell "$tool" | sed 's/^/TOOL_/')"
xdotool mousemove $((TOOL_X + 43 * scale)) $((TOOL_Y + 43 * scale)) click --repeat 2 --delay 70 1
expect "the picture after a double click on the zoom button" 3 40 30 140 100

# The main menu's shortcuts work while the tool window has the keyboard.
xdotool windowfocus --sync "$tool" 2>/dev/null || true
xdotool key --clearmodifiers ctrl+o
expect "the picture after Ctrl+O in the tool window" 2 40 30 140 100

# Enter on a focused Cancel cancels Point Input: a view typed into it is not applied, so the
# next zoom shows the old view zoomed in.
focus_main
xdotool key --clearmodifiers ctrl+p
focus_dialog "the point input dialog" '^Point Input$'
xdotool key --clearmodifiers ctrl+a type 0
xdotool key Tab Tab Tab Tab Return  # the other two boxes, OK, then Cancel
wait_until "the point input dialog to close" window_gone '^Point Input$'
focus_main
xdotool key --clearmodifiers ctrl+i
expect "the picture after Cancel and Ctrl+I" 3 40 30 140 100

# The splitter, 3 pixels high above the 48-pixel labels: 30 pixels up. The drag's events are
# handled in order before the keys that follow, so the save sees the new size.
read -r sx sy < <(at 100 199)
xdotool mousemove "$sx" "$sy" mousedown 1 mousemove "$sx" $((sy - 15 * scale)) mousemove "$sx" $((sy - 30 * scale)) mouseup 1
save_with_return Miro002.bmp
size=$(identify -format '%w x %h' "$work/Miro002.bmp")
[ "$size" = "200 x 168" ] || fail "after the splitter drag the picture is $size, not 200 x 168"
clear_of_tool() {  # clear_of_tool WINDOW: the tool window is out of the way, or they do not meet
  local X Y WIDTH HEIGHT SCREEN WINDOW
  window_gone '^Tool$' && return 0
  eval "$(xdotool getwindowgeometry --shell "$1")"
  [ $((X + WIDTH)) -le "$TOOL_X" ] || [ "$X" -ge $((TOOL_X + TOOL_WIDTH)) ] ||
    [ $((Y + HEIGHT)) -le "$TOOL_Y" ] || [ "$Y" -ge $((TOOL_Y + TOOL_HEIGHT)) ]
}
eval "$(xdotool getwindowgeometry --shell "$tool" | sed 's/^/TOOL_/')"

# A wheel over each of the tool window's closed lists changes no setting: the PNG saved next
# holds the settings of the start. The lists' centres are at 47, 139 / 163 / 187.
for list_y in 139 163 187; do
  xdotool mousemove $((TOOL_X + 47 * scale)) $((TOOL_Y + list_y * scale)) click 5 click 5 click 4 click 5
done

# With the PNG filter chosen (a click on the file types, the dialog's last row, and the next
# item), a name typed with another extension is saved as NAME.png, a PNG. The dialog and the
# tool window do not meet.
focus_main
xdotool key --clearmodifiers ctrl+s
wait_until "the save dialog" window_shown '^Save As$'
dialog=$(visible_window '^Save As$')
clear_of_tool "$dialog" || fail "the save dialog is shown under the tool window"
eval "$(xdotool getwindowgeometry --shell "$dialog" | sed 's/^/DIALOG_/')"
xdotool mousemove $((DIALOG_X + DIALOG_WIDTH / 2)) $((DIALOG_Y + DIALOG_HEIGHT - 24 * scale)) click 1
xdotool key Down Return
xdotool key --clearmodifiers alt+n ctrl+a
xdotool type pic2.jpg
xdotool key Return
wait_until "the save dialog to close" window_gone '^Save As$'
wait_until "the tool window to be shown again" window_shown '^Tool$'
wait_until "pic2.jpg.png (or pic2.jpg) to be written" test -e "$work/pic2.jpg.png" -o -e "$work/pic2.jpg"
[ ! -e "$work/pic2.jpg" ] || fail "pic2.jpg was written (a $(identify -format %m "$work/pic2.jpg" 2>/dev/null)): the PNG filter was not kept"
[ "$(identify -format %m "$work/pic2.jpg.png")" = "PNG" ] || fail "pic2.jpg.png is no PNG"
for setting in "iterations 256" "pattern 4" "thin 1"; do
  strings "$work/pic2.jpg.png" | grep -qx "$setting" || fail "the wheel over a list changed a setting: no '$setting' in the saved view"
done

# Help finds the page beside the program, but the opener fails: an error box says so once the
# opener has ended, and is shown clear of the tool window.
error_box() { xdotool search --onlyvisible --name '^Mirokan$' 2>/dev/null | grep -vx "$window" | head -1; }
box_shown() { [ -n "$(error_box)" ]; }
focus_main
xdotool key --clearmodifiers alt+h Return
wait_until "the error box of Help without a browser" box_shown
box=$(error_box)
clear_of_tool "$box" || fail "the error box is shown under the tool window"
xdotool windowfocus --sync "$box" 2>/dev/null || true
xdotool key Return
wait_until "the error box to close" eval '! box_shown'
wait_until "the tool window to be shown again" window_shown '^Tool$'
grep -q "no method available" "$work/app.log" || fail "the stand-in opener was not run"

kill -0 "$app_pid" 2>/dev/null || fail "the program ended"
echo "PASS (scale $scale): drag, zoom, save, double click, shortcut from the tool window, Cancel by Enter, splitter, Back after no change, wheel over the lists, the PNG filter, Help's failing opener and boxes clear of the tool window in a real window"
