#!/usr/bin/env bash
# Presence across test hosts with the real programs: the users ann and bob list each other (a
# contact file each, as the client writes one for a new buddy), each on a host and a display of
# his own, signed on with xdotool and logged in by traywatch against the stand-in service.
# What crosses the peer link is recorded on bob's link to the bridge (peerwire.py).
#
# Listed both ways (ann signs on first, so bob's look-up finds her and bob calls her):
#   - bob's hello reaches ann and she answers 0xFC; each contact file then has online=1 and
#     each buddy view shows the other in the online colour;
#   - ann presses button.away: the line "away" with her away message (hubdesk.ini [Main]
#     AwayMessage) goes to bob, whose view shows her in the away colour;
#   - ann presses button.exit: her session ends (the sign-on window shows again) and bob marks
#     her offline (online=0, the offline colour) within 5 s: the peer link notices the closed
#     connection at once, where the presence countdown would take 300 s.
# Blocked (ann's bob.cnt holds BLOCK=1 before she signs on, as the block from the buddy menu
# leaves it): ann never calls bob; bob's hello is answered 0xFE, so both contact files keep
# online=0, bob's view shows ann offline and ann's shows bob blocked.
#
#   presence_hosts_test.sh BUILD_DIR SOURCE_DIR [SCREENSHOT_FOLDER]
#
# The screenshots of the buddy views are kept in SCREENSHOT_FOLDER when given. Exits 77
# (skipped) without root (network namespaces) or without a tool it needs.
set -euo pipefail

label=presence
build=$1
src=$2
shots=${3:-}
# shellcheck source=hosts_lib.sh
. "$(dirname "$0")/hosts_lib.sh"
wire=$src/tests/peerwire.py

hosts_require Xvfb xdotool xwininfo import convert ip unshare python3 -- hubdesk traywatch orvik-service
hosts_start
hosts_claim_network
hosts_up ann1 bob1 ann2 bob2
say "network $net"
# A display for each side, as the two users sit at two machines.
ann_display="" bob_display=""
hosts_display ann_display ann1
hosts_display bob_display bob1
hosts_service ann bob
say "service on $service"
[ -z "$shots" ] || { mkdir -p "$shots"; rm -f "$shots"/*.png; }

away_message="Out to lunch, back at two"

# --- contact files and the session ---

# USER's contact file for BUDDY on the host, as the client writes one for a new buddy, with
# the lines given after it.
write_contact() {
  local name=$1 user=$2 buddy=$3 line
  shift 3
  {
    printf '[Friend]\r\nUserID=%s\r\nemail=%s@example.org\r\nUserRef=%s\r\nisGroup=0\r\n' \
      "$buddy" "$buddy" "$buddy"
    for line in "$@"; do printf '%s\r\n' "$line"; done
  } >"$(user_folder "$name" "$user")/$buddy.cnt"
}
contact_key() { ini_value "$(user_folder "$1" "$2")/$3.cnt" Friend "$4"; }
contact_online() { [ "$(contact_key "$1" "$2" "$3" online)" = "$4" ]; }

logged_in() {
  local prog
  prog=$(host_program "$1")
  [ -s "$prog/logon.htm" ] && [ "$(head -n 1 "$prog/logon.htm" | tr -d '\r\n')" = success ] &&
    [ -s "$prog/channels.inf" ]
}

# Starts hubdesk on the host (it starts traywatch), signs USER on and waits for the log-in.
start_user() {
  local name=$1 user=$2 display=$3 prog win
  prog=$(host_program "$name")
  win=$(host_windows "$name")
  "$hosts" exec --net "$net" "$name" -- env DISPLAY="$display" QT_QPA_PLATFORM=xcb \
    "$prog/hubdesk" >"$work/$name-hubdesk.log" 2>&1 &
  pids+=($!)
  # Ended by stop_host while the test goes on: no notice of that from the shell.
  disown $!
  DISPLAY=$display wait_until 15 shown '^Sign On$' || fail "$name: no sign-on window"
  # traywatch must have checked the address before sign-on, to answer the main window.
  wait_until 15 address_recorded "$win/hubdesk.ini" "${host_address[$name]}" ||
    fail "$name: traywatch did not record ${host_address[$name]}"
  sign_on "$display"
  wait_until 20 logged_in "$name" ||
    fail "$name: $user was not logged in (logon.htm: $(head -c 100 "$prog/logon.htm" 2>/dev/null))"
  DISPLAY=$display wait_until 10 shown '^ORVIK' || fail "$name: no main window after the log-in"
  show_buddies "$name" "$display"
}

# --- the main window ---

# A rectangle of the installed skin, "LEFT TOP RIGHT BOTTOM" relative to the window.
skin_rect() {
  local inf key
  inf=$(host_program "$1")/skins/active/skin.inf
  for key in Left Top Right Bottom; do
    ini_value "$inf" "$2" "$key"
  done | tr '\n' ' '
}

# Clicks a skin button at the middle of its rectangle.
click_button() {
  local name=$1 display=$2 button=$3 window x y l t r b
  window=$(DISPLAY=$display find_window '^ORVIK')
  [ -n "$window" ] || fail "$name: no main window to press $button on"
  read -r x y < <(DISPLAY=$display xdotool getwindowgeometry --shell "$window" |
    awk -F= '$1 == "X" {x = $2} $1 == "Y" {y = $2} END {print x, y}')
  read -r l t r b <<<"$(skin_rect "$name" "$button")"
  [ -n "$b" ] || fail "$name: no [$button] in the skin"
  DISPLAY=$display xdotool mousemove --sync $((x + (l + r) / 2)) $((y + (t + b) / 2)) click 1
}

# Whether the buddy view holds the panel's place: the channel panel it replaces is painted in
# the skin's DisplayBkgrdColor ($00BBGGRR), the buddy view is black.
buddies_shown() {
  local name=$1 display=$2 window shot=$work/panel-$1.png colour l t r b histogram
  window=$(DISPLAY=$display find_window '^ORVIK')
  [ -n "$window" ] || return 1
  DISPLAY=$display import -window "$window" "$shot" 2>/dev/null || return 1
  colour=$(ini_value "$(host_program "$name")/skins/active/skin.inf" skin.data DisplayBkgrdColor |
    sed -E 's/^[$]00(..)(..)(..)$/#\3\2\1/')
  read -r l t r b <<<"$(skin_rect "$name" Window.screen)"
  histogram=$(convert "$shot" -crop "$((r - l))x$((b - t))+$l+$t" +repage -format %c histogram:info:-) ||
    return 1
  ! grep -q -i -- "$colour" <<<"$histogram"
}
# Presses button.web.buddies, as the user does to see his buddies instead of the channel
# panel. A press before the log-in has enabled the button does nothing, so it is pressed
# again while the panel has not changed.
show_buddies() {
  local name=$1 display=$2
  for _ in 1 2 3; do
    buddies_shown "$name" "$display" && return 0
    click_button "$name" "$display" button.web.buddies
    wait_until 2 buddies_shown "$name" "$display" && return 0
  done
  fail "$name: button.web.buddies did not show the buddy view"
}

# The colours of the names in the buddy view, as "LIME YELLOW GREY RED" pixel counts: the
# skin's Window.screen right of the 16-pixel icon column, from a screenshot of the window.
# Names are written without smoothing, in exactly these colours.
view_colours() {
  local name=$1 display=$2 shot=$3 window l t r b
  window=$(DISPLAY=$display find_window '^ORVIK')
  [ -n "$window" ] || return 1
  DISPLAY=$display import -window "$window" "$shot" 2>/dev/null || return 1
  read -r l t r b <<<"$(skin_rect "$name" Window.screen)"
  convert "$shot" -crop "$((r - l - 16))x$((b - t))+$((l + 16))+$t" +repage -format %c histogram:info:- |
    awk '{ n = $1; sub(":", "", n)
           for (i = 2; i <= NF; i++) if ($i ~ /^#[0-9A-Fa-f]+$/) c[toupper(substr($i, 1, 7))] += n }
         END { printf "%d %d %d %d\n", c["#00FF00"], c["#FFFF00"], c["#808080"], c["#FF0000"] }'
}
# Whether the view's one buddy is written in COLOUR (online, away, offline, blocked) and in
# no other of the four.
view_is() {
  local name=$1 display=$2 colour=$3 lime yellow grey red
  view_colours "$name" "$display" "$work/view-$name.png" >"$work/view-$name.txt" || return 1
  read -r lime yellow grey red <"$work/view-$name.txt"
  case $colour in
    online) [ "$lime" -gt 0 ] && [ "$yellow" -eq 0 ] && [ "$grey" -eq 0 ] && [ "$red" -eq 0 ] ;;
    away) [ "$yellow" -gt 0 ] && [ "$lime" -eq 0 ] && [ "$grey" -eq 0 ] && [ "$red" -eq 0 ] ;;
    offline) [ "$grey" -gt 0 ] && [ "$lime" -eq 0 ] && [ "$yellow" -eq 0 ] && [ "$red" -eq 0 ] ;;
    blocked) [ "$red" -gt 0 ] && [ "$lime" -eq 0 ] && [ "$yellow" -eq 0 ] && [ "$grey" -eq 0 ] ;;
  esac
}
# Waits until the view shows its buddy in COLOUR; keeps the screenshot as STEP.
expect_view() {
  local name=$1 display=$2 colour=$3 step=$4
  if ! wait_until 5 view_is "$name" "$display" "$colour"; then
    [ -z "$shots" ] || cp "$work/view-$name.png" "$shots/$step-$name-failed.png" 2>/dev/null || true
    fail "$name: the buddy view does not show the buddy $colour ($step); lime yellow grey red pixels: $(cat "$work/view-$name.txt" 2>/dev/null)"
  fi
  [ -z "$shots" ] || cp "$work/view-$name.png" "$shots/$step-$name.png"
}

# --- the peer link's wire, recorded on a host's link to the bridge ---

record_wire() {
  local name=$1 file=$2 ifindex
  # The host's eth0 is one end of a pair; its other end, on the bridge, is in our namespace.
  ifindex=$("$hosts" exec --net "$net" "$name" -- cat /sys/class/net/eth0/iflink)
  python3 "$wire" record "$ifindex" 8096 "$file" >"$file.ready" 2>"$work/$(basename "$file").log" &
  pids+=($!)
  wait_until 5 grep -q ready "$file.ready" || fail "could not record the wire on $name's link"
}
# The lines sent from address FROM to address TO, as peerwire.py writes them. The recording
# may trail what the programs did by a moment: checks of what was sent wait for it.
wire_lines() {
  python3 "$wire" lines "$1" | awk -v f="$2" -v t="$3" '$1 == f && $3 == t' | cut -d' ' -f5-
}
wire_has() { wire_lines "$1" "$2" "$3" | grep -x -F -- "$4" >/dev/null; }
# Connection attempts from address FROM to the peer port of address TO.
wire_calls() { python3 "$wire" calls "$1" | awk -v f="$2" -v t="$3" '$1 == f && $3 == t && $4 == 8096' | wc -l; }

# ======== listed both ways: online, away, exit ========
say "--- online, away and exit (hosts ann1 ${host_address[ann1]}, bob1 ${host_address[bob1]})"
ann=${host_address[ann1]}
bob=${host_address[bob1]}
install_user ann1 ann userEmail=ann@example.org "AwayMessage=$away_message"
install_user bob1 bob userEmail=bob@example.org
write_contact ann1 ann bob
write_contact bob1 bob ann
record_wire bob1 "$work/wire1"

start_user ann1 ann "$ann_display"
start_user bob1 bob "$bob_display"
both_online() { contact_online ann1 ann bob 1 && contact_online bob1 bob ann 1; }
wait_until 10 both_online ||
  fail "not online to each other: ann's bob.cnt online=$(contact_key ann1 ann bob online), bob's ann.cnt online=$(contact_key bob1 bob ann online)"
# bob found ann through the look-up and called her; she accepted his hello.
hello='\xFBinf,bob,"bob@example.org","ann"'
wait_until 5 wire_has "$work/wire1" "$bob" "$ann" "$hello" ||
  fail "no hello from bob to ann on the wire: $(wire_lines "$work/wire1" "$bob" "$ann" | head -n 5 | tr "\n" " ")"
wait_until 5 wire_has "$work/wire1" "$ann" "$bob" '\xFC' ||
  fail "ann did not answer 0xFC: $(wire_lines "$work/wire1" "$ann" "$bob" | head -n 5 | tr "\n" " ")"
expect_view bob1 "$bob_display" online 1-online
expect_view ann1 "$ann_display" online 1-online
say "online to each other"

click_button ann1 "$ann_display" button.away
expect_view bob1 "$bob_display" away 2-away
away_line="\\xFBaway,ann,\"ann@example.org\",\"$away_message\""
wait_until 5 wire_has "$work/wire1" "$ann" "$bob" "$away_line" ||
  fail "no away line with ann's message to bob: $(wire_lines "$work/wire1" "$ann" "$bob" | tail -n 5 | tr "\n" " ")"
contact_online bob1 bob ann 1 || fail "ann went offline for bob when she went away"
# Away is ann's own state: her view of bob does not change.
expect_view ann1 "$ann_display" online 2-away
say "ann away, with her message on the wire"

click_button ann1 "$ann_display" button.exit
pressed=$(now_ms)
# button.exit ends the session: the side bar closes and the sign-on window shows again.
session_ended() { ! shown '^ORVIK' && shown '^Sign On$'; }
DISPLAY=$ann_display wait_until 10 session_ended || fail "ann's session did not end on button.exit"
wait_until 10 contact_online bob1 bob ann 0 ||
  fail "bob still has ann online 10 s after her exit (online=$(contact_key bob1 bob ann online))"
waited=$(($(now_ms) - pressed))
[ "$waited" -lt 5000 ] || fail "bob took ${waited} ms to see ann offline: the closed connection was not noticed"
expect_view bob1 "$bob_display" offline 3-exit
say "ann offline for bob ${waited} ms after her exit"
stop_host ann1
stop_host bob1

# ======== blocked: ann's bob.cnt holds BLOCK=1 ========
say "--- blocked (hosts ann2 ${host_address[ann2]}, bob2 ${host_address[bob2]})"
ann=${host_address[ann2]}
bob=${host_address[bob2]}
install_user ann2 ann userEmail=ann@example.org
install_user bob2 bob userEmail=bob@example.org
write_contact ann2 ann bob BLOCK=1
write_contact bob2 bob ann
record_wire bob2 "$work/wire2"

start_user ann2 ann "$ann_display"
start_user bob2 bob "$bob_display"
wait_until 10 wire_has "$work/wire2" "$ann" "$bob" '\xFE' ||
  fail "ann did not answer bob's call with 0xFE: hello $(wire_lines "$work/wire2" "$bob" "$ann" | head -n 3 | tr "\n" " "), answer $(wire_lines "$work/wire2" "$ann" "$bob" | head -n 3 | tr "\n" " ")"
wait_until 5 wire_has "$work/wire2" "$bob" "$ann" "$hello" || fail "the refused call carried no hello from bob"
# An accepted hello turns both files to online=1 within milliseconds; a refused one must not.
sleep 1
contact_online bob2 bob ann 0 || fail "bob has ann online although she blocks him"
contact_online ann2 ann bob 0 || fail "ann has bob online although she blocks him"
[ "$(contact_key ann2 ann bob BLOCK)" = 1 ] || fail "ann's bob.cnt lost BLOCK=1"
! wire_has "$work/wire2" "$ann" "$bob" '\xFC' || fail "ann accepted a hello from bob, whom she blocks"
[ "$(wire_calls "$work/wire2" "$ann" "$bob")" -eq 0 ] || fail "ann called bob, whom she blocks"
expect_view bob2 "$bob_display" offline 4-blocked
expect_view ann2 "$ann_display" blocked 4-blocked
say "bob's hello refused with 0xFE; ann offline for bob"
stop_host ann2
stop_host bob2

[ -z "$shots" ] || say "screenshots in $shots"
say "passed"
