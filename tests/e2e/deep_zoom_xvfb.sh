#!/usr/bin/env bash
# Deep zoom in the real window on a virtual X server: Position > Deep Zoom, chosen from the
# keyboard, turns it on; at the shallow view the zoom still draws the 80-bit engine's picture.
# A view 1e-20 wide typed into Point Input is one colour with it off (80 bits cannot tell its
# pixels apart) and shows its detail with it on; the labels follow; off again, the place is
# one colour again. Each picture is waited for from a picture that could not pass for it.
#   deep_zoom_xvfb.sh PROGRAM EXPECTED_PICTURE_HELPER
set -euo pipefail
program=$1 helper=$2
source "$(dirname "$0")/../lib/xvfb.sh"
begin_window_test

start_xvfb 1280x1024
start_main_window
expect() {  # expect WHAT ZOOMS: the engine's picture after ZOOMS zooms in, shown
  "$helper" "$work/expected.bmp" 200 200 "$2" || fail "the helper could not compute $1"
  picture_top "$work/expected.bmp" "$work/expected_top.png"
  wait_until "$1 on the screen" shows_picture "$work/expected_top.png"
}
# The main window's client area, 200 x 249 below the menu bar, as shown now, in $work/$1.
client_area() {
  local X Y WIDTH HEIGHT SCREEN WINDOW
  eval "$(xdotool getwindowgeometry --shell "$window")"
  xdotool mousemove 0 0
  import -window root "$work/shot.png"
  convert "$work/shot.png" -crop "200x249+$X+$((Y + HEIGHT - 249))" +repage "$work/$1"
}
# The number of colours of the picture (its 198 rows shown), at least / at most N.
picture_colours() {
  client_area client.png
  convert "$work/client.png" -crop 200x198+0+0 +repage -format %k info:
}
colours_at_least() { [ "$(picture_colours)" -ge "$1" ]; }
colours_at_most() { [ "$(picture_colours)" -le "$1" ]; }
# The labels below the picture (the splitter above them left out).
labels() { client_area client.png && convert "$work/client.png" -crop 200x48+0+201 +repage "$work/$1"; }
# Deep Zoom, the last item but one of the Position menu: the last, To Minibrot, is enabled in
# deep zoom only, and the keys pass over it while it is disabled.
toggle_deep_zoom() {  # toggle_deep_zoom on|off
  focus_main
  if [ "$1" = off ]; then
    xdotool key --clearmodifiers alt+p Up Up Return
  else
    xdotool key --clearmodifiers alt+p Up Return
  fi
}

expect "the first picture" 0
toggle_deep_zoom on
focus_main
xdotool key --clearmodifiers ctrl+i
expect "the 80-bit engine's picture of a zoom in deep zoom" 1
toggle_deep_zoom off

# 16384 iterations (the seventh choice), then the spiral of the speed target, 1e-20 wide.
focus_main
xdotool key --clearmodifiers alt+c Right Down Down Down Down Down Down Return
spiral() { type_view -0.743643887037158704757191506114774 0.131825904205311970488132056385139 1e-20; }
spiral
wait_until "the one colour that 80 bits show there" colours_at_most 2
labels shallow_labels.png

labels_differ() { labels "$2" && [ "$(compare -metric AE "$work/$1" "$work/$2" null: 2>&1 || true)" != "0" ]; }
toggle_deep_zoom on
spiral
wait_until "the labels of the deep view" labels_differ shallow_labels.png deep_labels.png
wait_until "the detail of the view in deep zoom" colours_at_least 40

# Off, the view is rounded to 80 bits, which show one colour there again.
toggle_deep_zoom off
wait_until "the one colour that 80 bits show there" colours_at_most 2
wait_until "the labels of the rounded view" labels_differ deep_labels.png off_labels.png
kill -0 "$app_pid" 2>/dev/null || fail "the program ended"
echo "PASS: Deep Zoom from the menu, the 80-bit picture at a shallow view, one colour at 1e-20 without it and the detail with it, the labels, and off again"
