# Sourced by the tests and scripts that run the real window on a virtual X server. The script
# that sources it calls begin_window_test first, keeps the program it waits on in $app_pid
# (empty while none runs), and may define a `fail MESSAGE` of its own after sourcing.
source "$(dirname "${BASH_SOURCE[0]}")/wait_until.sh"

# begin_window_test [SIGNAL]: a folder of the script's own in $work, no program or server yet,
# and the script's end (end_window_test SIGNAL) as its EXIT trap.
begin_window_test() {
  work=$(mktemp -d)
  xvfb_pid="" app_pid=""
  trap "end_window_test ${1:-TERM}" EXIT
}

# fail MESSAGE: ends the script with the message (after $fail_prefix, if any) and what the
# program said.
fail() {
  echo "FAIL${fail_prefix:-}: $*"
  [ -f "$work/app.log" ] && cat "$work/app.log"
  exit 1
}

# start_xvfb WIDTHxHEIGHT [XVFB-OPTION...]: a virtual X server with a screen of that size in
# $xvfb_pid, made the display of what starts next, with a runtime folder of its own and no
# other platform.
start_xvfb() {
  local screen=$1
  shift
  Xvfb -displayfd 3 -screen 0 "${screen}x24" -nolisten tcp "$@" 3>"$work/display" 2>"$work/xvfb.log" &
  xvfb_pid=$!
  wait_until "the virtual X server" test -s "$work/display"
  export DISPLAY=":$(cat "$work/display")" XDG_RUNTIME_DIR="$work/runtime"
  unset QT_QPA_PLATFORM WAYLAND_DISPLAY
  mkdir -m 0700 "$XDG_RUNTIME_DIR"
}

# start_main_window ARGUMENT...: the program ($program) with those arguments, started in
# $work with its output in $work/app.log, its process in $app_pid and, once it is shown, its
# main window in $window; focus_main gives that window the keyboard.
start_main_window() {
  (cd "$work" && exec "$program" "$@") >"$work/app.log" 2>&1 &
  app_pid=$!
  wait_until "the main window" window_shown '^Mirokan$'
  window=$(visible_window '^Mirokan$')
}
focus_main() { xdotool windowfocus --sync "$window" 2>/dev/null || true; }

# type_view LEFT TOP WIDTH: Point Input (Ctrl+P) in the main window, the three texts typed
# over its boxes' contents, OK, and the dialog gone.
type_view() {
  local text
  focus_main
  xdotool key --clearmodifiers ctrl+p
  focus_dialog "the point input dialog" '^Point Input$'
  for text in "$@"; do
    xdotool key --clearmodifiers ctrl+a
    xdotool type -- "$text"
    xdotool key Tab
  done
  xdotool key Return  # on OK
  wait_until "the point input dialog to close" window_gone '^Point Input$'
}

# end_window_test [SIGNAL]: the end of a script that ran the window (its EXIT trap): the
# program still running gets SIGNAL (TERM when none is named), then the server goes, then the
# work folder.
end_window_test() {
  [ -z "${app_pid:-}" ] || kill "-${1:-TERM}" "$app_pid" 2>/dev/null || true
  [ -z "${xvfb_pid:-}" ] || kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}

visible_window() {  # visible_window TITLE_REGEX: prints the first visible window of that title
  xdotool search --onlyvisible --name "$1" 2>/dev/null | head -1
}
window_shown() { [ -n "$(visible_window "$1")" ]; }
window_gone() { [ -z "$(visible_window "$1")" ]; }
# focus_dialog WHAT TITLE_REGEX: waits for the dialog of that title and gives it the keyboard.
focus_dialog() {
  wait_until "$1" window_shown "$2"
  xdotool windowfocus --sync "$(visible_window "$2")" 2>/dev/null || true
}

# picture_top PICTURE OUT.png: the top 200 x 198 of a 200 x 200 picture, what the window
# shows of it at its first size (the picture's panel hides its last two rows).
picture_top() { convert "$1" -crop 200x198+0+0 +repage "$2"; }

# shows_picture EXPECTED.png: the main window's picture on the screen is EXPECTED (made by
# picture_top), one logical pixel per point at the scale factor QT_SCALE_FACTOR. The picture
# on the screen, in device pixels, is left in $work/picture.png. This is how a test waits
# for a drawing to be finished: until the screen shows the picture the engine computes.
shows_picture() {
  local scale=${QT_SCALE_FACTOR:-1} window X Y WIDTH HEIGHT SCREEN WINDOW
  window=$(xdotool search --onlyvisible --name '^Mirokan$' 2>/dev/null | head -1 || true)
  [ -n "$window" ] || return 1
  eval "$(xdotool getwindowgeometry --shell "$window")"  # the client area is 200 x 249 below the menu bar
  xdotool mousemove 0 0  # the virtual server paints its pointer into the screen
  import -window root "$work/shot.png"
  convert "$work/shot.png" -crop "$((200 * scale))x$((198 * scale))+$X+$((Y + HEIGHT - 249 * scale))" +repage \
    "$work/picture.png"
  convert "$work/picture.png" -sample "$((100 / scale))%" "$work/logical.png"
  [ "$(compare -metric AE "$work/logical.png" "$1" null: 2>&1 || true)" = "0" ]
}
