#!/usr/bin/env bash
# Starts the real program on a virtual X server: its window must appear and it must keep
# running while it draws.
set -euo pipefail
program=$1
work=$(mktemp -d)
xvfb_pid=""
app_pid=""
cleanup() {
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 1200); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=":$(cat "$work/display")"
unset QT_QPA_PLATFORM WAYLAND_DISPLAY
export XDG_RUNTIME_DIR="$work/runtime"
mkdir -m 0700 "$XDG_RUNTIME_DIR"

(cd "$work" && exec "$program") >"$work/app.log" 2>&1 &
app_pid=$!

found=""
for _ in $(seq 1200); do
  if xwininfo -root -tree 2>/dev/null | grep -q '"Mirokan"'; then found=yes; break; fi
  kill -0 "$app_pid" 2>/dev/null || break
  sleep 0.1
done
if [ -z "$found" ]; then
  echo "FAIL: no window titled Mirokan appeared"; cat "$work/app.log"; exit 1
fi
window=$(xdotool search --onlyvisible --name '^Mirokan$' | head -1)
eval "$(xdotool getwindowgeometry --shell "$window")"
[ "$X,$Y" = "130,20" ] || { echo "FAIL: the window stands at $X,$Y, not 130,20"; exit 1; }
# Wait until the timers have drawn the default view: a point inside the set is black (the
# start-up picture has no black). Column 120 is -0.2 on the real axis, deep in the set for
# every row that lies below the menu bar. Without a window manager the window stands at
# (130, 20) with no frame.
pixel=""
for _ in $(seq 600); do
  kill -0 "$app_pid" 2>/dev/null || { echo "FAIL: the program ended on its own"; cat "$work/app.log"; exit 1; }
  import -window root "$work/shot.png"
  pixel=$(convert "$work/shot.png" -format '%[pixel:p{250,150}]' info:)
  [ "$pixel" = "srgb(0,0,0)" ] && break
  sleep 0.2
done
[ "$pixel" = "srgb(0,0,0)" ] || { echo "FAIL: the picture was not drawn (pixel is $pixel)"; exit 1; }
kill -0 "$app_pid" 2>/dev/null || { echo "FAIL: the program ended while drawing"; exit 1; }
echo "PASS: the window appeared, drew the set and keeps running"
