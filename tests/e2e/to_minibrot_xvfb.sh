#!/usr/bin/env bash
# Position > To Minibrot in the real window on a virtual X server, chosen from the keyboard:
# started in deep zoom at a view 0.03 wide whose centre is outside the set, beside the minibrot
# of period 3, it jumps to that minibrot's view (the labels change, and the centre of the
# picture turns to the set's colour), and Back (Alt+Left) returns to the view it left, labels and all.
#   to_minibrot_xvfb.sh PROGRAM
set -euo pipefail
program=$1
source "$(dirname "$0")/../lib/xvfb.sh"
begin_window_test

start_xvfb 1280x1024
start_main_window --deep --centre -1.745,0.004,0.03
# The main window's client area, 200 x 249 below the menu bar, as shown now, in $work/$1.
client_area() {
  local X Y WIDTH HEIGHT SCREEN WINDOW
  eval "$(xdotool getwindowgeometry --shell "$window")"
  xdotool mousemove 0 0
  import -window root "$work/shot.png"
  convert "$work/shot.png" -crop "200x249+$X+$((Y + HEIGHT - 249))" +repage "$work/$1"
}
# The labels below the picture (the splitter above them left out), in $work/$1.
labels() { client_area client.png && convert "$work/client.png" -crop 200x48+0+201 +repage "$work/$1"; }
same_image() { [ "$(compare -metric AE "$work/$1" "$work/$2" null: 2>&1 || true)" = "0" ]; }
labels_differ() { labels "$2" && ! same_image "$1" "$2"; }
labels_same() { labels "$2" && same_image "$1" "$2"; }
# The colour of the picture's centre pixel, as "r,g,b".
centre_colour() {
  client_area client.png
  convert "$work/client.png" -crop 1x1+100+100 +repage -format '%[fx:int(255*r)],%[fx:int(255*g)],%[fx:int(255*b)]' info:
}
centre_is_black() { [ "$(centre_colour)" = "0,0,0" ]; }
# The labels are shown once they have more than one colour.
labels_shown() { labels "$1" && [ "$(convert "$work/$1" -format %k info:)" -gt 1 ]; }

# The first view's centre is outside the set (its orbit escapes at iteration 19): it turns to
# the set's colour only with the jump.
wait_until "the labels of the first view" labels_shown start_labels.png

focus_main
xdotool key --clearmodifiers alt+p Up Return  # To Minibrot, the Position menu's last item
wait_until "the labels of the minibrot's view" labels_differ start_labels.png minibrot_labels.png
wait_until "the minibrot's body at the picture's centre" centre_is_black

focus_main
xdotool key --clearmodifiers alt+Left
wait_until "the labels of the view left" labels_same start_labels.png back_labels.png
kill -0 "$app_pid" 2>/dev/null || fail "the program ended"
echo "PASS: To Minibrot from the menu jumps to the minibrot's view, its body at the centre, and Back returns"
