#!/usr/bin/env bash
# The Properties dialog in the real installed hubdesk on a test host, driven with xdotool under
# Xvfb against the stand-in service; ann lists bob, and a raw peer on a second host speaks for
# bob on ann's peer port (rawpeer.py).
#   - the sign-on window's "&Setup" opens "Orvik Properties" for ann, and "Ca&ncel" closes it;
#   - signed on, F2 in the search box opens it again;
#   - bob's hello is answered 0xFC; ann moves bob to "I'm invisible to:" on the Privacy page
#     ("&Add >>") and presses "&OK": bob.cnt holds BLOCK=1 and bob's next hello gets 0xFE;
#   - a click on the skin " default16color" on the Skins page unpacks that package into the
#     active skin and the side bar is drawn again in it; a click on " default" brings the
#     shipped skin back.
# Quick tips are off: a tip window would take the keys the test types.
#
#   properties_hosts_test.sh BUILD_DIR SOURCE_DIR [SCREENSHOT_FOLDER]
#
# Screenshots of each opened dialog are kept in SCREENSHOT_FOLDER when given. Uses the network
# 10.77.26. Exits 77 (skipped) without root (network namespaces) or without a tool it needs.
set -euo pipefail

label=properties
build=$1
src=$2
shots=${3:-}
# shellcheck source=../../../tests/hosts_lib.sh
. "$src/tests/hosts_lib.sh"
# shellcheck source=../../../tests/buddy_hosts_lib.sh
. "$src/tests/buddy_hosts_lib.sh"
raw=$src/tests/rawpeer.py

hosts_require Xvfb xdotool xwininfo import convert compare identify unzip ip unshare python3 -- \
  hubdesk traywatch orvik-service
hosts_start
# This test's own network.
net=10.77.26
gateway=$net.1
# What a run that was killed left of this network goes first.
"$hosts" down --net "$net" >/dev/null 2>&1 || true
hosts_up ann raw
say "network $net"
display=""
hosts_display display ann
export DISPLAY=$display
hosts_service ann bob
say "service on $service"
[ -z "$shots" ] || { mkdir -p "$shots"; rm -f "$shots"/*.png; }

dialog_title='^Orvik Properties$'
# The side bar's title is "ORVIK®"; the dialog's would match a bare "^ORVIK" too, as
# xdotool's search ignores case.
main_title='^ORVIK[^ ]*$'
ann=${host_address[ann]}
hello='\xFBinf,bob,"bob@example.org","ann"'

shot() {
  [ -z "$shots" ] && return 0
  import -window root "$shots/$1.png" 2>/dev/null || true
}
fail_shot() {
  shot "$1-failed"
  fail "$2"
}

# The dialog is shown, as large as it is made, and drawn: a window of one or two colours would
# be an empty frame.
dialog_drawn() {
  local window colours width height
  [ "$(xdotool search --onlyvisible --name "$dialog_title" 2>/dev/null | wc -l)" -eq 1 ] || return 1
  window=$(find_window "$dialog_title")
  read -r width height < <(xdotool getwindowgeometry --shell "$window" |
    awk -F= '$1 == "WIDTH" {w = $2} $1 == "HEIGHT" {h = $2} END {print w, h}')
  [ "$width" -ge 456 ] && [ "$height" -ge 411 ] || return 1
  import -window "$window" "$work/dialog.png" 2>/dev/null || return 1
  colours=$(convert "$work/dialog.png" -format %k info:) || return 1
  [ "$colours" -ge 16 ]
}
expect_dialog() {
  local step=$1 how=$2
  wait_until 10 dialog_drawn || fail_shot "$step" "$how did not open the dialog \"Orvik Properties\""
  shot "$step"
  say "$how opened the dialog"
}
focus_dialog() { xdotool windowfocus --sync "$(find_window "$dialog_title")"; }
# Shows the dialog's page INDEX (0 is Settings) with Ctrl+Tab, from the first page.
show_page() {
  local i
  focus_dialog
  for ((i = 0; i < $1; i++)); do
    xdotool key ctrl+Tab
    sleep 0.2
  done
}
# The white box of a list on the shown page, as "WIDTH HEIGHT LEFT TOP" relative to the
# dialog: the bounding box of the pure white pixels in the dialog's part LEFT TOP W H.
white_box() {
  local window
  window=$(find_window "$dialog_title")
  import -window "$window" "$work/page.png" 2>/dev/null || return 1
  convert "$work/page.png" -crop "$3x$4+$1+$2" +repage -fill black +opaque white -format '%@' info: |
    awk -F'[x+]' -v l="$1" -v t="$2" 'NF == 4 { print $1, $2, $3 + l, $4 + t }'
}
# Whether the pixel at X Y of the last white_box picture is white.
white_at() { [ "$(convert "$work/page.png" -format "%[fx:p{$1,$2}.r == 1 && p{$1,$2}.g == 1 && p{$1,$2}.b == 1]" info:)" = 1 ]; }
# Clicks at X Y relative to the dialog.
click_dialog() {
  local window x y
  window=$(find_window "$dialog_title")
  read -r x y < <(xdotool getwindowgeometry --shell "$window" |
    awk -F= '$1 == "X" {x = $2} $1 == "Y" {y = $2} END {print x, y}')
  xdotool mousemove --sync $(($1 + x)) $(($2 + y)) click 1
}
# Opens the dialog with F2 in the side bar's search box, where the key belongs.
press_f2() {
  local window x y l t r b
  window=$(find_window "$main_title")
  [ -n "$window" ] || fail "no side bar to press F2 in"
  read -r x y < <(xdotool getwindowgeometry --shell "$window" |
    awk -F= '$1 == "X" {x = $2} $1 == "Y" {y = $2} END {print x, y}')
  read -r l t r b <<<"$(skin_rect ann Window.filterBox)"
  xdotool windowfocus --sync "$window"
  xdotool mousemove --sync $((x + (l + r) / 2)) $((y + (t + b) / 2)) click 1
  sleep 0.3
  xdotool key F2
}
close_dialog() {
  focus_dialog
  xdotool key "$1"
  wait_until 5 hidden "$dialog_title" || fail_shot "$2" "the dialog stayed open after $1"
}
# What a raw peer on the host raw gets back for bob's hello: the answers, one a line.
bobs_hello() {
  on_host raw python3 "$raw" say "$ann" 8096 5 "$hello" >"$work/hello.out" 2>"$work/hello.log" ||
    fail "the raw peer failed: $(cat "$work/hello.log")"
  cut -d' ' -f2- "$work/hello.out"
}

install_user ann ann userEmail=ann@example.org
prog=$(host_program ann)
printf '[Settings]\r\nQuickTips=0\r\n' >>"$prog/Channels.ini"
write_contact ann ann bob
bob_cnt="$(user_folder ann ann)/bob.cnt"

on_host ann env DISPLAY="$display" QT_QPA_PLATFORM=xcb "$prog/hubdesk" >"$work/ann-hubdesk.log" 2>&1 &
pids+=($!)
wait_until 15 shown '^Sign On$' || fail "no sign-on window"
wait_until 15 address_recorded "$(host_windows ann)/hubdesk.ini" "$ann" || fail "traywatch did not record $ann"

# ======== "&Setup" in the sign-on window ========
signon=$(find_window '^Sign On$')
read -r x y < <(xdotool getwindowgeometry --shell "$signon" |
  awk -F= '$1 == "X" {x = $2} $1 == "Y" {y = $2} END {print x, y}')
# The button's place in the window: 74, 296, 58 x 24.
xdotool mousemove --sync $((x + 74 + 29)) $((y + 296 + 12)) click 1
expect_dialog 1-setup '"&Setup" in the sign-on window'
close_dialog alt+n 1-setup-cancel
shown '^Sign On$' || fail "the sign-on window is gone after the dialog"
! shown "$main_title" || fail "the side bar opened from the sign-on window's dialog"

# ======== F2 in the side bar ========
sign_on "$display"
wait_until 20 logged_in ann || fail "ann was not logged in (logon.htm: $(head -c 100 "$prog/logon.htm" 2>/dev/null))"
wait_until 10 shown "$main_title" || fail "no side bar after the log-in"
say "ann signed on and logged in"

answer=$(bobs_hello)
[ "$answer" = '\xFC' ] || fail "bob's hello was answered '$answer' before the change, not 0xFC"
say "bob's hello answered 0xFC"

press_f2
expect_dialog 2-f2 'F2 in the search box'

# ======== Privacy: bob to "I'm invisible to:" ========
show_page 3
# The two lists are the page's white boxes; "I'm visible to:" is the left one, bob its only row.
privacy_shown() {
  local w h
  read -r w h _ _ <<<"$(white_box 0 60 230 360)"
  [ -n "$h" ] && [ "$h" -gt 150 ] && [ "$w" -lt 200 ]
}
wait_until 5 privacy_shown || fail_shot 3-privacy "Ctrl+Tab did not show the Privacy page's lists"
read -r w h l t <<<"$(white_box 0 60 230 360)"
click_dialog $((l + 20)) $((t + 8))
sleep 0.3
xdotool key alt+a
blocked() { [ "$(contact_key ann ann bob BLOCK)" = 1 ]; }
wait_until 5 blocked ||
  fail_shot 3-privacy "bob.cnt has no BLOCK=1 after \"&Add >>\": $(tr '\r\n' '  ' <"$bob_cnt")"
shot 3-privacy
close_dialog alt+o 3-privacy-ok
blocked || fail "bob.cnt lost BLOCK=1 after \"&OK\""
say "bob moved to \"I'm invisible to:\", BLOCK=1 after \"&OK\""

answer=$(bobs_hello)
[ "$answer" = '\xFE' ] || fail "bob's hello was answered '$answer' after the change, not 0xFE"
say "bob's hello answered 0xFE"

# ======== Skins: a click installs the package and the side bar is drawn in it ========
main=$(find_window "$main_title")
import -window "$main" "$work/side-before.png"
press_f2
expect_dialog 4-f2-again 'F2 again'
show_page 5
# The skin list is the page's one white box below the tabs; " default" its first row and
# " default16color" its second (a row is between 13 and 22 pixels high).
# (The Privacy page's two lists make a box as wide, but with the buttons between them.)
skins_shown() {
  local w h l t
  read -r w h l t <<<"$(white_box 0 60 460 340)"
  [ -n "$h" ] && [ "$h" -gt 150 ] && [ "$w" -gt 300 ] && white_at $((l + w / 2)) $((t + h / 2))
}
wait_until 5 skins_shown || fail_shot 4-skins "Ctrl+Tab did not show the Skins page's list"
package=$prog/skins/default16color.skn
unzip -p "$package" skin.inf >"$work/package-skin.inf" || fail "cannot read $package"
! cmp -s "$work/package-skin.inf" "$prog/skins/active/skin.inf" ||
  fail "the active skin is the 16-colour one already"
read -r w h l t <<<"$(white_box 0 60 460 340)"
click_dialog $((l + 30)) $((t + 24))
wait_until 5 cmp -s "$work/package-skin.inf" "$prog/skins/active/skin.inf" ||
  fail_shot 4-skins "a click on \" default16color\" did not install it into the active skin"
# The clock's few pixels change by themselves; a new skin changes most of the window.
redrawn() {
  import -window "$main" "$work/side-after.png" 2>/dev/null || return 1
  local changed
  [ "$(identify -format %wx%h "$work/side-before.png")" = "$(identify -format %wx%h "$work/side-after.png")" ] ||
    return 0
  changed=$(compare -metric AE "$work/side-before.png" "$work/side-after.png" null: 2>&1 >/dev/null) || true
  [ "${changed%%.*}" -gt 5000 ] 2>/dev/null
}
wait_until 5 redrawn || fail_shot 4-skins "the side bar was not drawn again in the new skin"
shot 4-skins
say "the skin \" default16color\" installed and the side bar drawn in it"
# The shipped skin is a package too: it can be chosen again.
unzip -p "$prog/skins/default.skn" skin.inf >"$work/default-skin.inf" || fail "cannot read default.skn"
click_dialog $((l + 30)) $((t + 8))
wait_until 5 cmp -s "$work/default-skin.inf" "$prog/skins/active/skin.inf" ||
  fail_shot 4-skins-default "a click on \" default\" did not bring the shipped skin back"
close_dialog alt+n 4-skins-cancel
say "the skin \" default\" installed again"

[ -z "$shots" ] || say "screenshots in $shots"
say "passed"
