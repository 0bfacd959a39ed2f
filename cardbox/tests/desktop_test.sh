#!/usr/bin/env bash
# The address book on a real (virtual) desktop, as the installer lays it down and as hubdesk
# starts it: the suite is installed with scripts/install-suite, hubdesk is signed on under Xvfb
# and its address-book button is clicked with xdotool. Checks that
#   - the left button opens the book window, and a second start (the button again, and the
#     program run by hand) leaves that one window;
#   - the right button opens the card editor alone ("/new"), whose "Ok" writes the card at the
#     top of the book folder and ends the program.
#
#   desktop_test.sh BUILD_FOLDER SOURCE_FOLDER [SCREENSHOT_FOLDER]
#
# hubdesk listens on the suite's fixed ports, so it runs in a network namespace of its own.
# Exits 77 (skipped) when a tool it needs is missing.
set -euo pipefail
label="cardbox desktop"
build=$1
source=$2
shots=${3:-}
# shellcheck source=../../tests/desktop_lib.sh
. "$source/tests/desktop_lib.sh"

fail() { echo "$label: FAILED: $*" >&2; exit 1; }

require_tools Xvfb xdotool xwininfo import unshare iconv flock pgrep
isolate_network

make_work

prog=$work/program
win=$work/windows
"$source/scripts/install-suite" --program "$prog" --windows "$win" --service 127.0.0.1:9 \
  --build "$build" >"$work/install.log" 2>&1 || fail "install-suite: $(cat "$work/install.log")"
[ -x "$prog/cardbox" ] || fail "cardbox was not installed"
contacts='HKEY_LOCAL_MACHINE\Software\Clients\Contacts\Orvik Address Book'
grep -qiF "[$contacts\\shell\\open\\command]" "$win/registry.ini" || fail "no Contacts registration"
# traywatch stands in as a program that does nothing.
printf '#!/bin/sh\nexit 0\n' >"$prog/traywatch"
mkdir -p "$win/my friends/ann" "$work/runtime" "$work/xdg"
chmod 700 "$work/runtime" "$work/xdg"
printf '[user]\r\npassword=\r\nSave=0\r\n' >"$win/my friends/ann/user.dat"
printf '[Main]\r\nuserLoginName=ann\r\n' >>"$win/hubdesk.ini"

export ORVIK_WINDOWS_DIR=$win ORVIK_RUNTIME_DIR=$work/runtime XDG_RUNTIME_DIR=$work/xdg
export QT_QPA_PLATFORM=xcb

start_display 1024 768

screenshot() { [ -z "$shots" ] || { mkdir -p "$shots" && import -window root "$shots/$1.png"; }; }
count_windows() { xdotool search --onlyvisible --name "$1" 2>/dev/null | wc -l; }
# The installed cardbox processes running (this test's program folder only).
cardboxes() { pgrep -f -- "^$prog/cardbox" 2>/dev/null | wc -l; }
cardboxes_are() { [ "$(cardboxes)" -eq "$1" ]; }

# --- hubdesk signed on ---
"${isolate[@]}" "$prog/hubdesk" >"$work/hubdesk.log" 2>&1 &
pids+=($!)
wait_until 10 shown '^Sign On$' || fail "no sign-on window (see the log: $(cat "$work/hubdesk.log"))"
xdotool windowfocus --sync "$(find_window '^Sign On$')"
xdotool type --delay 20 pw
xdotool key Return
wait_until 10 shown '^ORVIK' || fail "no window titled ORVIK® after sign-on"
main=$(find_window '^ORVIK')
eval "$(xdotool getwindowgeometry --shell "$main")"
skin=$prog/skins/active/skin.inf
button_x=$((X + ($(ini_value "$skin" button.addressbook Left) + $(ini_value "$skin" button.addressbook Right)) / 2))
button_y=$((Y + ($(ini_value "$skin" button.addressbook Top) + $(ini_value "$skin" button.addressbook Bottom)) / 2))
say "signed on; the address-book button is at $button_x,$button_y"

# --- left button: the book window, once ---
xdotool mousemove "$button_x" "$button_y" click 1
wait_until 10 shown '^Orvik - Address Book' || fail "the left button opened no book window"
[ -d "$prog/Address Book" ] || fail "the book folder was not made in the install folder"
sleep 0.5
screenshot book-window
xdotool mousemove "$button_x" "$button_y" click 1
sleep 1
timeout 20 "$prog/cardbox" || fail "a second start by hand did not end well"
sleep 0.5
[ "$(count_windows '^Orvik - Address Book')" -eq 1 ] ||
  fail "$(count_windows '^Orvik - Address Book') book windows after second starts"
cardboxes_are 1 || fail "$(cardboxes) cardbox processes run"
say "the left button opened one book window; second starts left it alone"

# --- right button: the editor alone, whose Ok writes the card ---
xdotool mousemove "$button_x" "$button_y" click 3
wait_until 10 shown '^Properties' || fail "the right button opened no card editor"
wait_until 10 cardboxes_are 2 || fail "the editor does not run as a program of its own"
editor=$(find_window '^Properties')
xdotool windowfocus --sync "$editor"
xdotool type --delay 20 Ann
sleep 0.3
screenshot card-editor
xdotool key Return
wait_until 10 test -f "$prog/Address Book/Ann.kdn" || fail "Ok wrote no card at the top of the book"
wait_until 10 hidden 'Properties' || fail "the editor did not close"
wait_until 10 cardboxes_are 1 || fail "the editor's program did not end"
[ "$(ini_value "$prog/Address Book/Ann.kdn" General FirstName)" = "Ann" ] || fail "the card's first name is wrong"
say "the right button opened the editor alone; Ok wrote Address Book/Ann.kdn"
say "passed"
