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

# Each step is said as it starts, with the time since the test began, so a test ended from
# outside (ctest's time limit) shows which step it was on; a step that fails says which it was.
started=$(date +%s%N)
current_step="starting"
step() {
  current_step=$*
  say "step: $* ($(( ($(date +%s%N) - started) / 1000000 )) ms)"
}
fail() {
  echo "$label: FAILED at step \"$current_step\": $*" >&2
  [ ! -s "${work:-}/hubdesk.log" ] || { echo "--- hubdesk.log" >&2; tail -n 20 "$work/hubdesk.log" >&2; }
  exit 1
}
# The bound of each wait for a window or a program to come or go: three times the longest
# such step seen on two busy cores, and more.
window_seconds=30

step "checking the tools"
require_tools Xvfb xdotool xwininfo import unshare iconv flock pgrep
isolate_network

make_work

prog=$work/program
win=$work/windows
step "installing the suite"
"$source/scripts/install-suite" --program "$prog" --windows "$win" --service 127.0.0.1:9 \
  --build "$build" >"$work/install.log" 2>&1 || fail "install-suite: $(cat "$work/install.log")"
[ -x "$prog/cardbox" ] || fail "cardbox was not installed"
contacts='HKEY_LOCAL_MACHINE\Software\Clients\Contacts\Orvik Address Book'
grep -qiF "[$contacts\\shell\\open\\command]" "$win/registry.ini" || fail "no Contacts registration"
# traywatch stands in as a program that does nothing.
printf '#!/bin/sh\nexit 0\n' >"$prog/traywatch"
# The installed cardbox runs under a wrapper that notes each start's end, so the test waits for
# a start to have ended rather than for a while.
mv "$prog/cardbox" "$prog/cardbox.bin"
cat >"$prog/cardbox" <<WRAPPER
#!/bin/sh
"$prog/cardbox.bin" "\$@"
status=\$?
echo "\$status" >>"$work/cardbox.ends"
exit "\$status"
WRAPPER
chmod 755 "$prog/cardbox"
: >"$work/cardbox.ends"
mkdir -p "$win/my friends/ann" "$work/runtime" "$work/xdg"
chmod 700 "$work/runtime" "$work/xdg"
printf '[user]\r\npassword=\r\nSave=0\r\n' >"$win/my friends/ann/user.dat"
printf '[Main]\r\nuserLoginName=ann\r\n' >>"$win/hubdesk.ini"

export ORVIK_WINDOWS_DIR=$win ORVIK_RUNTIME_DIR=$work/runtime XDG_RUNTIME_DIR=$work/xdg
export QT_QPA_PLATFORM=xcb

step "starting the virtual display"
start_display 1024 768

screenshot() { [ -z "$shots" ] || { mkdir -p "$shots" && import -window root "$shots/$1.png"; }; }
count_windows() { xdotool search --onlyvisible --name "$1" 2>/dev/null | wc -l; }
# The installed cardbox processes running (this test's program folder only).
cardboxes() { pgrep -f -- "^$prog/cardbox.bin" 2>/dev/null | wc -l; }
cardboxes_are() { [ "$(cardboxes)" -eq "$1" ]; }
# How many starts of cardbox have ended.
ended_cardboxes_are() { [ "$(wc -l <"$work/cardbox.ends")" -eq "$1" ]; }

# --- hubdesk signed on ---
step "waiting for hubdesk's sign-on window"
"${isolate[@]}" "$prog/hubdesk" >"$work/hubdesk.log" 2>&1 &
pids+=($!)
wait_until "$window_seconds" shown '^Sign On$' || fail "no sign-on window (see the log: $(cat "$work/hubdesk.log"))"
step "signing on"
xdotool windowfocus --sync "$(find_window '^Sign On$')"
xdotool type --delay 20 pw
xdotool key Return
wait_until "$window_seconds" shown '^ORVIK' || fail "no window titled ORVIK® after sign-on"
main=$(find_window '^ORVIK')
eval "$(xdotool getwindowgeometry --shell "$main")"
skin=$prog/skins/active/skin.inf
button_x=$((X + ($(ini_value "$skin" button.addressbook Left) + $(ini_value "$skin" button.addressbook Right)) / 2))
button_y=$((Y + ($(ini_value "$skin" button.addressbook Top) + $(ini_value "$skin" button.addressbook Bottom)) / 2))
say "signed on; the address-book button is at $button_x,$button_y"

# --- left button: the book window, once ---
step "opening the book window with the left button"
xdotool mousemove "$button_x" "$button_y" click 1
wait_until "$window_seconds" shown '^Orvik - Address Book' || fail "the left button opened no book window"
[ -d "$prog/Address Book" ] || fail "the book folder was not made in the install folder"
screenshot book-window
step "starting cardbox a second time with the left button"
xdotool mousemove "$button_x" "$button_y" click 1
wait_until "$window_seconds" ended_cardboxes_are 1 || fail "the second start by the button did not end"
step "starting cardbox a third time by hand"
timeout "$window_seconds" "$prog/cardbox" || fail "the start by hand did not end well"
ended_cardboxes_are 2 || fail "the start by hand was not noted"
[ "$(count_windows '^Orvik - Address Book')" -eq 1 ] ||
  fail "$(count_windows '^Orvik - Address Book') book windows after second starts"
cardboxes_are 1 || fail "$(cardboxes) cardbox processes run"
say "the left button opened one book window; second starts left it alone"

# --- right button: the editor alone, whose Ok writes the card ---
step "opening the card editor with the right button"
xdotool mousemove "$button_x" "$button_y" click 3
wait_until "$window_seconds" shown '^Properties' || fail "the right button opened no card editor"
wait_until "$window_seconds" cardboxes_are 2 || fail "the editor does not run as a program of its own"
editor=$(find_window '^Properties')
step "typing the first name into the editor"
xdotool windowfocus --sync "$editor"
xdotool type --delay 20 Ann
# The caption follows the names: the editor has taken all three letters.
wait_until "$window_seconds" shown '^Ann +Properties$' || fail "the editor's caption does not show the name typed"
screenshot card-editor
step "saving the card with Ok"
xdotool key Return
wait_until "$window_seconds" test -f "$prog/Address Book/Ann.kdn" || fail "Ok wrote no card at the top of the book"
wait_until "$window_seconds" hidden 'Properties' || fail "the editor did not close"
wait_until "$window_seconds" cardboxes_are 1 || fail "the editor's program did not end"
wait_until "$window_seconds" ended_cardboxes_are 3 || fail "the editor's start was not noted as ended"
[ "$(ini_value "$prog/Address Book/Ann.kdn" General FirstName)" = "Ann" ] || fail "the card's first name is wrong"
say "the right button opened the editor alone; Ok wrote Address Book/Ann.kdn"
say "passed"
