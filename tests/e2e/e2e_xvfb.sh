#!/usr/bin/env bash
# The real program in a real window on a virtual X server, driven by synthetic mouse and
# keyboard input: wait for the first drawing, drag a rubber band, Ctrl+I, Ctrl+S and accept the
# proposed name; the saved picture must be the one the engine computes for that view. Then drag
# the splitter and check the picture's new size. With a scale factor of 2 (high DPI) the picture
# must still show one computed point per logical pixel, with crisp edges.
#   e2e_xvfb.sh PROGRAM EXPECTED_PICTURE_HELPER SCALE
set -euo pipefail
program=$1 helper=$2 scale=$3
work=$(mktemp -d)
xvfb_pid="" app_pid=""
cleanup() {
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL (scale $scale): $*"; [ -f "$work/app.log" ] && cat "$work/app.log"; exit 1; }

Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=":$(cat "$work/display")" XDG_RUNTIME_DIR="$work/runtime" QT_SCALE_FACTOR="$scale"
unset QT_QPA_PLATFORM WAYLAND_DISPLAY
mkdir -m 0700 "$XDG_RUNTIME_DIR"
(cd "$work" && exec "$program") >"$work/app.log" 2>&1 &
app_pid=$!

window=""
for _ in $(seq 100); do
  window=$(xdotool search --onlyvisible --name '^Mirokan$' 2>/dev/null | head -1 || true)
  [ -n "$window" ] && break
  sleep 0.1
done
[ -n "$window" ] || fail "no window"
eval "$(xdotool getwindowgeometry --shell "$window")"  # X Y WIDTH HEIGHT, in device pixels
menu=$((HEIGHT - 249 * scale))  # the client area is 200 x 249 below the menu bar
px=$((X)) py=$((Y + menu))      # the picture's top-left corner
at() { echo $((px + $1 * scale)) $((py + $2 * scale)); }

settled() {  # two screenshots alike: the drawing is complete
  xdotool mousemove 0 0
  for _ in $(seq 100); do
    import -window root "$work/a.png"; sleep 0.3; import -window root "$work/shot.png"
    [ "$(compare -metric AE "$work/a.png" "$work/shot.png" null: 2>&1 || true)" = "0" ] && return 0
  done
  return 1
}
drawn() {  # a point deep inside the set is black once the picture is drawn
  xdotool mousemove 0 0  # the virtual server paints its pointer into the screen
  import -window root "$work/shot.png"
  read -r x y < <(at 120 100)
  [ "$(convert "$work/shot.png" -format "%[pixel:p{$x,$y}]" info:)" = "srgb(0,0,0)" ]
}
for _ in $(seq 50); do drawn && break; sleep 0.2; done
drawn || fail "the first picture was not drawn"

if [ "$scale" -gt 1 ]; then  # every logical pixel is a crisp block of scale x scale
  settled || fail "the drawing does not settle"
  # The picture's panel is 198 pixels high at start: its last two rows are hidden.
  convert "$work/shot.png" -crop "$((200 * scale))x$((198 * scale))+$px+$py" +repage "$work/picture.png"
  convert "$work/picture.png" -sample "$((100 / scale))%" -sample "$((100 * scale))%" "$work/blocks.png"
  differ=$(compare -metric AE "$work/picture.png" "$work/blocks.png" null: 2>&1 || true)
  [ "$differ" = "0" ] || fail "the picture is not drawn in crisp blocks ($differ pixels differ)"
fi

# Rubber band from (40, 30) to (140, 100) in picture pixels, then zoom in once and save.
xdotool mousemove $(at 40 30) mousedown 1
for step in 1 2 3 4; do xdotool mousemove $(at $((40 + 25 * step)) $((30 + 17 * step))); sleep 0.05; done
xdotool mousemove $(at 140 100) mouseup 1
sleep 0.5
xdotool windowfocus --sync "$window" 2>/dev/null || true
xdotool key --clearmodifiers ctrl+i
sleep 0.5
settled || fail "the drawing after Ctrl+I does not settle"
xdotool key --clearmodifiers ctrl+s
for _ in $(seq 50); do xdotool search --onlyvisible --name . 2>/dev/null | grep -qv "^$window$" && break; sleep 0.1; done
sleep 0.5
xdotool key Return
for _ in $(seq 50); do [ -f "$work/Miro001.bmp" ] && break; sleep 0.1; done
[ -f "$work/Miro001.bmp" ] || fail "Ctrl+S and Return saved no Miro001.bmp"
"$helper" "$work/expected.bmp" 200 200 40 30 140 100 1
cmp -s "$work/Miro001.bmp" "$work/expected.bmp" || fail "the saved picture is not the engine's picture of the view"

# The splitter, 3 pixels high above the 48-pixel labels: 30 pixels up.
read -r sx sy < <(at 100 199)
xdotool mousemove "$sx" "$sy" mousedown 1 mousemove "$sx" $((sy - 15 * scale)) mousemove "$sx" $((sy - 30 * scale)) mouseup 1
sleep 1.5
xdotool windowfocus --sync "$window" 2>/dev/null || true
xdotool key --clearmodifiers ctrl+s
sleep 1
xdotool key Return
for _ in $(seq 50); do [ -f "$work/Miro002.bmp" ] && break; sleep 0.1; done
[ -f "$work/Miro002.bmp" ] || fail "the second save made no Miro002.bmp"
size=$(identify -format '%w x %h' "$work/Miro002.bmp")
[ "$size" = "200 x 168" ] || fail "after the splitter drag the picture is $size, not 200 x 168"
kill -0 "$app_pid" 2>/dev/null || fail "the program ended"
echo "PASS (scale $scale): drag, zoom, save and splitter in a real window"
