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
# shellcheck source=buddy_hosts_lib.sh
. "$(dirname "$0")/buddy_hosts_lib.sh"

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
