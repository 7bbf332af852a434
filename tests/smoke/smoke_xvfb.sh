#!/usr/bin/env bash
# Starts the real program on a virtual X server: its window must appear and it must keep
# running while it draws. Then starts it at a view with negative edges, and at the view of a
# PNG file whose name is not UTF-8: each window must show the picture a render of that view
# makes.
set -euo pipefail
program=$1
source "$(dirname "$0")/../lib/xvfb.sh"
begin_window_test

# -noreset: the server stays as it is when the program ends, ready for the next start.
start_xvfb 1024x768 -noreset

(cd "$work" && exec "$program") >"$work/app.log" 2>&1 &
app_pid=$!

wait_until "a window titled Mirokan" window_shown '^Mirokan$'
window=$(visible_window '^Mirokan$')
eval "$(xdotool getwindowgeometry --shell "$window")"
[ "$X,$Y" = "130,20" ] || { echo "FAIL: the window stands at $X,$Y, not 130,20"; exit 1; }
# Wait until the timers have drawn the default view: a point inside the set is black (the
# start-up picture has no black). Column 120 is -0.2 on the real axis, deep in the set for
# every row that lies below the menu bar. Without a window manager the window stands at
# (130, 20) with no frame.
inside_is_black() {
  import -window root "$work/shot.png"
  [ "$(convert "$work/shot.png" -format '%[pixel:p{250,150}]' info:)" = "srgb(0,0,0)" ]
}
wait_until "the picture to be drawn (black at a point inside the set)" inside_is_black
kill -0 "$app_pid" 2>/dev/null || { echo "FAIL: the program ended while drawing"; exit 1; }

# start_at EXPECTED.bmp ARGS...: ends the program, starts it again with ARGS and waits until its
# picture is the top 200 x 198 of EXPECTED.bmp (the panel hides the picture's last two rows).
start_at() {
  local expected=$1
  shift
  kill "$app_pid" 2>/dev/null || true
  wait "$app_pid" 2>/dev/null || true
  picture_top "$expected" "$work/expected_top.png"
  (cd "$work" && exec "$program" "$@") >"$work/app.log" 2>&1 &
  app_pid=$!
  wait_until "the window started with $* to show the expected view" shows_picture "$work/expected_top.png"
}

# A view with negative edges, as most views worth opening have, with another option after it.
"$program" --render "$work/negative.bmp" --size 200x200 --view -0.75,-0.1,0.01 --iterations 1024
start_at "$work/negative.bmp" --view -0.75,-0.1,0.01 --iterations 1024
# The PNG file of that very name, not one whose name is what its bytes become as text. The
# files are named by the shell, so that their names do not depend on the program's reading.
"$program" --render "$work/wanted.png" --size 200x200 --view -1.5,-0.5,1
"$program" --render "$work/other.png" --size 200x200 --view -1,-1,2
cp "$work/wanted.png" "$work/"$'\xff.png'
cp "$work/other.png" "$work/"$'\xef\xbf\xbd.png'
"$program" --render "$work/from.bmp" --size 200x200 --from "$work/wanted.png"
start_at "$work/from.bmp" $'\xff.png'
echo "PASS: the window appeared, drew the set and keeps running; it opens at a view with negative edges and at the view of a PNG whose name is not UTF-8"
