#!/usr/bin/env bash
# pixvue_window_smoke.sh PIXVUE OUTPUT_FOLDER
# Starts the Linux window program on a fresh Xvfb display with no window manager and
# checks what a user sees first: one top-level window titled "Pixvue v1.0 test" whose
# client area is 610 x 285 at the place the Windows program's client has on a 1024 x 768
# screen, the face, the file list and the view's background and start picture painted;
# then Alt+F4 closes it and the program ends with status 0.
set -uo pipefail
app=$1
out=$2
for tool in Xvfb xdotool xwd convert; do
  if ! command -v "$tool" >/dev/null; then
    echo "skipped: $tool is not installed"
    exit 77
  fi
done

work=$(mktemp -d "${TMPDIR:-/tmp}/pixvue-smoke.XXXXXX")
xvfb_pid=""
app_pid=""
cleanup() {
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# A display of its own: Xvfb picks a free number and writes it to the pipe.
exec 3<> <(:)
Xvfb -displayfd 3 -screen 0 1024x768x24 -br -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
read -r -t 20 number <&3 || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
export DISPLAY=":$number"

# A home with a Pictures folder whose name has a space and a dot, as people have.
home="$work/home dir.d"
mkdir -p "$home/Pictures"
HOME="$home" XDG_CONFIG_HOME="$home/.config" "$app" >"$work/app.log" 2>&1 &
app_pid=$!

window=""
for _ in $(seq 1 100); do
  window=$(xdotool search --maxdepth 1 --onlyvisible --name '^Pixvue v1\.0 test$' 2>/dev/null |
           head -n 1)
  [ -n "$window" ] && break
  kill -0 "$app_pid" 2>/dev/null || fail "pixvue ended before its window showed: $(cat "$work/app.log")"
  sleep 0.1
done
[ -n "$window" ] || fail "no window titled 'Pixvue v1.0 test' appeared"
sleep 0.5  # let it paint
eval "$(xdotool getwindowgeometry --shell "$window")"
echo "window $WIDTH x $HEIGHT at $X, $Y"
[ "$WIDTH" = 610 ] && [ "$HEIGHT" = 285 ] || fail "client area $WIDTH x $HEIGHT, not 610 x 285"
# Centred as the Windows program is: the frame of 626 x 324 at ((1024-626)/2, (768-324)/2),
# the client 8 and 31 pixels inside it.
[ "$X" = 207 ] && [ "$Y" = 253 ] || fail "client area at $X, $Y, not 207, 253"

mkdir -p "$out"
xwd -root -silent | convert xwd:- "$out/pixvue-smoke.png" || fail "no screenshot"
pixel() {  # x y (client coordinates): the colour as rrggbb
  convert "$out/pixvue-smoke.png" -format "%[hex:u.p{$(($1 + X)),$(($2 + Y))}]" info: |
    tr 'A-F' 'a-f' | cut -c1-6
}
# The view (315, 25, 275 x 155): its silver background in a corner, the start picture's
# pixels in its middle (the 48 x 48 picture at 113, 53 inside the view).
[ "$(pixel 316 26)" = c0c0c0 ] || fail "view corner is $(pixel 316 26), not c0c0c0"
[ "$(pixel 589 179)" = c0c0c0 ] || fail "view corner is $(pixel 589 179), not c0c0c0"
# The face beside the controls: Windows' button face.
[ "$(pixel 300 10)" = f0f0f0 ] || fail "window face is $(pixel 300 10), not f0f0f0"
# The file list's white inside its sunken edge.
[ "$(pixel 60 140)" = ffffff ] || fail "file list is $(pixel 60 140), not ffffff"
centre=$(pixel $((315 + 113 + 24)) $((25 + 53 + 24)))
[ "$centre" != c0c0c0 ] || fail "the start picture is not painted in the view"

kill -0 "$app_pid" 2>/dev/null || fail "pixvue ended on its own"

xdotool windowfocus --sync "$window" key --clearmodifiers alt+F4
status=""
for _ in $(seq 1 50); do
  if ! kill -0 "$app_pid" 2>/dev/null; then
    wait "$app_pid"
    status=$?
    app_pid=""
    break
  fi
  sleep 0.1
done
[ -n "$status" ] || fail "pixvue did not end after Alt+F4"
[ "$status" = 0 ] || fail "pixvue ended with status $status"
# Nothing the toolkit complains of on the way, from the start to the last widget freed (a
# window left holding a freed widget as its focus shows here as CRITICAL lines).
if grep -E '(CRITICAL|WARNING) \*\*' "$work/app.log" >/dev/null; then
  fail "the toolkit complained: $(grep -E -m 5 '(CRITICAL|WARNING) \*\*' "$work/app.log")"
fi
echo "1 passed, 0 failed"
