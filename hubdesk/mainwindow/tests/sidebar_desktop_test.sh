#!/usr/bin/env bash
# The side bar on a real (virtual) desktop: hubdesk is signed on under Xvfb and driven with
# xdotool, as a user would. Checks that
#   - after sign-on the window titled "ORVIK®" has the size of main.bmp, sits at its home place
#     (20 pixels from the right screen edge, vertically centred) and is shaped: the desktop
#     shows through its transparent pixels;
#   - a second start with "wm_undock" brings the docked window home;
#   - a second start without an argument brings it home and raises it above other windows;
#   - the window is dragged by its drag area.
#
#   sidebar_desktop_test.sh HUBDESK_PROGRAM SKINS_FOLDER [SCREENSHOT_FOLDER]
#
# SKINS_FOLDER holds active/ (the default skin). Screenshots are kept in SCREENSHOT_FOLDER when
# given. hubdesk listens on the suite's fixed ports, so it runs in a network namespace of its
# own. Exits 77 (skipped) when a tool it needs is missing.
set -euo pipefail
label="desktop"
# shellcheck source=../../../tests/desktop_lib.sh
. "$(dirname "$0")/../../../tests/desktop_lib.sh"

program_file=$1
skins=$2
shots=${3:-}

fail() { echo "desktop: FAILED: $*" >&2; exit 1; }

require_tools Xvfb xdotool xwininfo xmessage import od unshare
isolate_network

work=$(mktemp -d)
pids=()
cleanup() {
  stop_pids
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# --- a program folder, a Windows folder and a user ---
prog=$work/program
win=$work/windows
mkdir -p "$prog/skins" "$win/my friends/ann" "$work/runtime" "$work/xdg"
chmod 700 "$work/runtime" "$work/xdg"
cp "$program_file" "$prog/hubdesk"
cp -R "$skins/active" "$prog/skins/active"
# traywatch stands in as a program that does nothing.
printf '#!/bin/sh\nexit 0\n' >"$prog/traywatch"
chmod +x "$prog/traywatch"
printf '[Main]\r\ninstall=%s\r\nVersion=1.0\r\nuserLoginName=ann\r\n' "$prog" >"$win/hubdesk.ini"
printf '[user]\r\npassword=\r\nSave=0\r\n' >"$win/my friends/ann/user.dat"

export ORVIK_WINDOWS_DIR=$win ORVIK_RUNTIME_DIR=$work/runtime XDG_RUNTIME_DIR=$work/xdg
export QT_QPA_PLATFORM=xcb

# --- the virtual display: a white desktop of 1024 x 768 ---
screen_w=1024
screen_h=768
start_display $screen_w $screen_h 10

# --- reading pixels ---
# The pixel of a 24-bit BMP file as "r g b".
bmp_pixel() {
  local file=$1 x=$2 y=$3 off w h stride
  off=$(od -An -tu4 -j 10 -N 4 "$file" | tr -d ' ')
  w=$(od -An -td4 -j 18 -N 4 "$file" | tr -d ' ')
  h=$(od -An -td4 -j 22 -N 4 "$file" | tr -d ' ')
  stride=$(((w * 24 + 31) / 32 * 4))
  # Rows are stored bottom up, each pixel as blue, green, red.
  od -An -tu1 -j $((off + (h - 1 - y) * stride + x * 3)) -N 3 "$file" | awk '{print $3, $2, $1}'
}
bmp_size() {
  echo "$(od -An -td4 -j 18 -N 4 "$1" | tr -d ' ') $(od -An -td4 -j 22 -N 4 "$1" | tr -d ' ')"
}
# The desktop as it shows now, as a binary PPM (and a PNG to look at when asked to keep one).
screenshot() {
  import -window root -depth 8 "ppm:$work/screen.ppm"
  [ -z "$shots" ] || { mkdir -p "$shots" && import -window root "$shots/$1.png"; }
}
screen_pixel() {
  local header
  header=$(head -n 3 "$work/screen.ppm" | wc -c)
  od -An -tu1 -j $((header + ($2 * screen_w + $1) * 3)) -N 3 "$work/screen.ppm" | awk '{print $1, $2, $3}'
}

# A key of skin.inf (sections and keys without regard to case).
skin_value() { ini_value "$prog/skins/active/skin.inf" "$1" "$2"; }
# The centre of a skin.inf rectangle, relative to the window.
skin_centre() {
  echo "$((($(skin_value "$1" Left) + $(skin_value "$1" Right)) / 2)) $((($(skin_value "$1" Top) + $(skin_value "$1" Bottom)) / 2))"
}

# --- hubdesk ---
main_bmp=$prog/skins/active/main.bmp
read -r dock_x dock_y < <(skin_centre button.dock)
read -r grip_x grip_y < <(skin_centre Drag.area)
read -r face_w face_h < <(bmp_size "$main_bmp")
home_x=$((screen_w - face_w - 20))
home_y=$((screen_h / 2 - face_h / 2))
docked_x=$((screen_w - 4))

"${isolate[@]}" "$prog/hubdesk" >"$work/hubdesk.log" 2>&1 &
pids+=($!)
hubdesk_pid=$!
wait_until 10 shown '^Sign On$' || fail "no sign-on window (see the log: $(cat "$work/hubdesk.log"))"
signon=$(find_window '^Sign On$')
say "sign-on window shown; signing on as ann"
xdotool windowfocus --sync "$signon"
xdotool type --delay 20 pw
xdotool key Return

wait_until 10 shown '^ORVIK' || fail "no window titled ORVIK® after sign-on"
main=$(find_window '^ORVIK')
[ "$(xdotool getwindowname "$main")" = "ORVIK®" ] || fail "the main window is titled '$(xdotool getwindowname "$main")'"
geometry() { xdotool getwindowgeometry --shell "$main" | tr '\n' ' '; }
at() { [ "$(geometry)" = "WINDOW=$main X=$1 Y=$2 WIDTH=$face_w HEIGHT=$face_h SCREEN=0 " ]; }
wait_until 10 at "$home_x" "$home_y" || fail "after sign-on: $(geometry), expected ${face_w}x${face_h} at $home_x,$home_y"
say "main window ${face_w}x${face_h} at its home place $home_x,$home_y"
wait_until 10 hidden '^Sign On$' || fail "the sign-on window is still shown"

# Shaped: the transparent corners show the white desktop, the face's own pixels show the face.
sleep 0.5 # let the window finish painting
screenshot hubdesk-signed-on
for point in "0 0" "$((face_w - 1)) 0" "0 $((face_h - 1))" "$((face_w - 1)) $((face_h - 1))" "5 1"; do
  read -r px py <<<"$point"
  [ "$(bmp_pixel "$main_bmp" "$px" "$py")" = "255 0 255" ] || fail "test point $point is not transparent in main.bmp"
  [ "$(screen_pixel $((home_x + px)) $((home_y + py)))" = "255 255 255" ] ||
    fail "the desktop does not show through the transparent pixel $point: $(screen_pixel $((home_x + px)) $((home_y + py)))"
done
for point in "0 243" "$((face_w - 1)) 243" "$(skin_centre button.guide)" "$dock_x $dock_y"; do
  read -r px py <<<"$point"
  expected=$(bmp_pixel "$main_bmp" "$px" "$py")
  [ "$expected" != "255 0 255" ] || fail "test point $point is transparent in main.bmp"
  [ "$(screen_pixel $((home_x + px)) $((home_y + py)))" = "$expected" ] ||
    fail "the face at $point shows $(screen_pixel $((home_x + px)) $((home_y + py))), main.bmp has $expected"
done
say "shaped: the desktop shows through the transparent pixels"

# --- docking, and a second start with "wm_undock" ---
dock() {
  xdotool mousemove "$((home_x + dock_x))" "$((home_y + dock_y))" click 1
  wait_until 10 at "$docked_x" "$home_y" || fail "the dock button did not dock: $(geometry)"
}
dock
screenshot hubdesk-docked
[ "$(screen_pixel $((screen_w - 2)) $((home_y + 243)))" = "$(bmp_pixel "$main_bmp" 2 243)" ] ||
  fail "the docked window does not show its left edge"
say "docked at $docked_x"
timeout 20 "${isolate[@]}" "$prog/hubdesk" wm_undock >>"$work/hubdesk.log" 2>&1 || fail "the second start failed"
wait_until 10 at "$home_x" "$home_y" || fail "wm_undock did not bring the window home: $(geometry)"
say "a second start with wm_undock brought it home"

# --- a second start without an argument: home, and raised above a window that covers it ---
dock
xmessage -geometry 300x500+700+100 "covering the side bar" 2>/dev/null &
pids+=($!)
wait_until 10 shown '^xmessage$' || fail "no covering window"
cover=$(find_window '^xmessage$')
# xwininfo lists the root's children top first: is the first window above the second?
above() {
  local order a b
  order=$(xwininfo -root -children | awk '/^ +0x/ {print $1}')
  a=$(printf '0x%x' "$1")
  b=$(printf '0x%x' "$2")
  [ "$(echo "$order" | grep -n -x "$a" | cut -d: -f1)" -lt "$(echo "$order" | grep -n -x "$b" | cut -d: -f1)" ]
}
wait_until 10 above "$cover" "$main" || fail "the covering window is not on top"
timeout 20 "${isolate[@]}" "$prog/hubdesk" >>"$work/hubdesk.log" 2>&1 || fail "the second start failed"
wait_until 10 at "$home_x" "$home_y" || fail "a second start did not bring the window home: $(geometry)"
wait_until 10 above "$main" "$cover" || fail "a second start did not raise the window"
sleep 0.3
screenshot hubdesk-raised
read -r guide_x guide_y < <(skin_centre button.guide)
[ "$(screen_pixel $((home_x + guide_x)) $((home_y + guide_y)))" = "$(bmp_pixel "$main_bmp" "$guide_x" "$guide_y")" ] ||
  fail "the raised window is not on top on screen"
say "a second start without an argument brought it home and raised it"

# --- the drag area moves the window ---
xdotool mousemove "$((home_x + grip_x))" "$((home_y + grip_y))" mousedown 1
xdotool mousemove "$((home_x + grip_x - 300))" "$((home_y + grip_y + 20))"
xdotool mouseup 1
wait_until 10 at "$((home_x - 300))" "$((home_y + 20))" || fail "dragging by the drag area: $(geometry)"
say "dragged by its drag area"

kill -0 "$hubdesk_pid" 2>/dev/null || fail "hubdesk ended"
say "passed"
