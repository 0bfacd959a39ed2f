#!/usr/bin/env bash
# A new user from the sign-on window to the log-in, with the real programs as installed: the
# stand-in service, hubdesk, traywatch and joinwiz, driven under Xvfb with xdotool as a user
# would. On a test host of network 10.77.27 it checks that
#   - "<New User>" in hubdesk's sign-on window starts joinwiz;
#   - the six pages, filled in as a user types, send one /register.asp;
#   - hubdesk.ini, user.dat, the own contact file and Channels.ini hold what was entered;
#   - closing joinwiz starts hubdesk, whose running sign-on window offers the new name when its
#     list opens, and the new user signs on with the password typed in joinwiz and logs in.
#
#   signup_hosts_test.sh BUILD_DIR SOURCE_DIR [SCREENSHOT_FOLDER]
#
# Exits 77 (skipped) without root (network namespaces) or without a tool it needs.
set -euo pipefail

label=signup
build=$1
src=$2
shots=${3:-}
# shellcheck source=../../tests/hosts_lib.sh
. "$src/tests/hosts_lib.sh"

hosts_require Xvfb xdotool xwininfo import compare ip unshare pgrep -- hubdesk traywatch joinwiz orvik-service
hosts_start
# This test's own network.
net=10.77.27
gateway=$net.1
"$hosts" down --net "$net" --base "$work/hosts" >/dev/null 2>&1 || true

hosts_up newbie
hosts_display DISPLAY newbie
export DISPLAY
hosts_service
say "service on $service (${SECONDS} s)"

prog=$(host_program newbie)
win=$(host_windows newbie)
"$src/scripts/install-suite" --program "$prog" --windows "$win" --service "$service" \
  --build "$build" >"$work/install.log" 2>&1 || fail "install-suite: $(cat "$work/install.log")"
run=("$hosts" exec --net "$net" newbie -- env DISPLAY="$DISPLAY" QT_QPA_PLATFORM=xcb)

# How many copies of a program of the install run (its path lies in this test's own folder, so
# the command line finds them without walking every process's namespace).
copies() { pgrep -c -f -- "^$1\$" || true; }
shot() { [ -z "$shots" ] || { mkdir -p "$shots"; import -window "$(find_window "$1")" "$shots/$2.png"; }; }
focus() {
  local window
  window=$(find_window "$1")
  [ -n "$window" ] || fail "no window '$1'"
  xdotool windowfocus --sync "$window"
}
keys() { xdotool key --delay 60 "$@"; }
typed() { xdotool type --delay 20 "$1"; }
signup_title='^Orvik.* Signup!$'
signup_shot() { import -window "$(find_window "$signup_title")" "$1" 2>/dev/null; }
# Presses Alt+N in the sign-up window and waits until it shows the next page: keys typed while
# it still turns the page can be lost.
next_page() {
  signup_shot "$work/page-before.png" || fail "no shot of the sign-up window"
  keys alt+n
  page_turned() {
    signup_shot "$work/page-now.png" &&
      [ "$(compare -metric AE "$work/page-before.png" "$work/page-now.png" null: 2>&1)" != 0 ]
  }
  wait_until 20 page_turned || fail "Alt+N did not turn the sign-up page"
}
# Through the six pages of a sign-up window that has the focus: new account, default language,
# the account data, default connection, then user name and password.
fill_signup() {
  local first=$1 last=$2 email=$3 user=$4 pass=$5
  next_page; next_page
  typed "$first"; keys Tab; typed "$last"; keys Tab; typed "$email"
  next_page; next_page
  # Page 5 offers the first name as the user name: replaced by what the user wants.
  keys ctrl+a; typed "$user"; keys Tab; typed "$pass"; keys Tab; typed "$pass"
  keys alt+n
}

# --- hubdesk's first start: "<New User>" is the choice, and signing on starts joinwiz ---
start=$(wc -l <"$work/service.log")
"${run[@]}" "$prog/hubdesk" >"$work/hubdesk.log" 2>&1 &
pids+=($!)
wait_until 15 shown '^Sign On$' || fail "no sign-on window"
focus '^Sign On$'
shot '^Sign On$' signon-new-user
# With "<New User>" the password box and Setup are disabled: Sign on is pressed, at its place in
# the window (10,296 to 74,320).
xdotool mousemove --window "$(find_window '^Sign On$')" 42 308 click 1
wait_until 15 shown "$signup_title" || fail "<New User> started no joinwiz"
[ "$(copies "$prog/joinwiz")" -eq 1 ] || fail "$(copies "$prog/joinwiz") joinwiz programs run"

focus "$signup_title"
shot "$signup_title" page1
fill_signup Ann Lee ann@example.test ann Secret1
# The page shows its result; the files tell it too.
wait_until 20 test -s "$win/my friends/ann/user.dat" || fail "no user.dat after the sign-up"
# Channels.ini comes last of the first files.
channels_written() { [ -n "$(ini_value "$prog/Channels.ini" Settings AOL 2>/dev/null)" ]; }
wait_until 20 channels_written || fail "Channels.ini was not written"
shot "$signup_title" page6

[ "$(count_requests "$start" /register.asp)" -eq 1 ] ||
  fail "$(count_requests "$start" /register.asp) registrations reached the service"
check() { [ "$(ini_value "$1" "$2" "$3")" = "$4" ] || fail "$(basename "$1") [$2] $3 is '$(ini_value "$1" "$2" "$3")', not '$4'"; }
check "$win/hubdesk.ini" MAIN userName Ann
check "$win/hubdesk.ini" MAIN userLastName Lee
check "$win/hubdesk.ini" MAIN userLoginName ann
check "$win/hubdesk.ini" MAIN userPublicKey orvik
check "$win/hubdesk.ini" MAIN userRegistered 1
check "$win/my friends/ann/ann.cnt" FRIEND UserID Ann
check "$win/my friends/ann/ann.cnt" FRIEND UserRef Ann
check "$prog/Channels.ini" Settings ConnectionSpeed 1
check "$prog/Channels.ini" Settings AOL 0
[ -n "$(ini_value "$win/my friends/ann/user.dat" user password)" ] || fail "user.dat holds no password"

# --- closing joinwiz starts hubdesk, which hands over to the running one ---
focus "$signup_title"
keys alt+o
wait_until 10 hidden "$signup_title" || fail "joinwiz did not close"
joinwiz_ended() { [ "$(copies "$prog/joinwiz")" -eq 0 ]; }
wait_until 10 joinwiz_ended || fail "joinwiz still runs"
# The second hubdesk hands over to the first and ends.
one_hubdesk() { [ "$(copies "$prog/hubdesk")" -eq 1 ]; }
wait_until 15 one_hubdesk || fail "$(copies "$prog/hubdesk") hubdesk programs run after joinwiz"
shown '^Sign On$' || fail "the sign-on window is not shown after joinwiz"

# The list, opened, offers ann below "<New User>": pick it and sign on.
focus '^Sign On$'
# The password box holds the focus on a first start; the list is the field before it.
keys shift+Tab alt+Down
sleep 0.5
keys Down Return
sleep 0.3
shot '^Sign On$' signon-ann
keys Tab
typed Secret1
keys Return
wait_until 15 has_request "$start" /login.asp || fail "ann did not log in: $(requests_since "$start" | tr '\n' ' ')"
wait_until 15 test -s "$prog/logon.htm" || fail "no answer to the log-in"
[ "$(head -n 1 "$prog/logon.htm" | tr -d '\r\n')" = success ] ||
  fail "the log-in was answered '$(head -n 1 "$prog/logon.htm")'"
say "ann registered, signed on and logged in (${SECONDS} s)"
stop_host newbie
say "passed"
