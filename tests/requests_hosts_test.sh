#!/usr/bin/env bash
# The incoming request dialog across test hosts with the real programs: ann lists bob, bob does
# not list ann, so ann's call reaches bob as a stranger's hello and bob's client asks him in
# the "Incoming Request..." dialog. What crosses the peer link is recorded on bob's link.
#   - Reject: bob writes 0xFB decline,bob,"","" and ann's client deletes bob.cnt;
#   - Accept (a second pair of hosts): bob writes 0xFC, gets ann.cnt, and both are online;
#     ann's button.away shows "Away Message" and bob gets "away" with her message;
#   - a raw peer speaking for ann asks bob to chat and gets no answer: the refusal line comes
#     40 s later on its connection;
#   - a raw peer sends a hello named "../x" and a flood of strangers' hellos: no dialog past the
#     limits, no contact file written, and bob still answers his buddy.
#
#   requests_hosts_test.sh BUILD_DIR SOURCE_DIR [SCREENSHOT_FOLDER]
#
# Exits 77 (skipped) without root (network namespaces) or without a tool it needs.
set -euo pipefail

label=requests
build=$1
src=$2
shots=${3:-}
# shellcheck source=hosts_lib.sh
. "$(dirname "$0")/hosts_lib.sh"
# shellcheck source=buddy_hosts_lib.sh
. "$(dirname "$0")/buddy_hosts_lib.sh"
raw=$src/tests/rawpeer.py

hosts_require Xvfb xdotool xwininfo import ip unshare python3 -- hubdesk traywatch orvik-service
hosts_start
# This test's own network.
net=10.77.16
gateway=$net.1
hosts_up ann1 bob1 ann2 bob2 raw
say "network $net"
ann_display="" bob_display=""
hosts_display ann_display ann1
hosts_display bob_display bob1
hosts_service ann bob
say "service on $service"
[ -z "$shots" ] || { mkdir -p "$shots"; rm -f "$shots"/*.png; }

away_message="Gone fishing, back at five"
shot() {
  [ -z "$shots" ] && return 0
  DISPLAY=$1 import -window root "$shots/$2.png" 2>/dev/null || true
}
rawpeer() { on_host raw python3 "$raw" "$@"; }

# ======== Reject ========
say "--- reject (hosts ann1 ${host_address[ann1]}, bob1 ${host_address[bob1]})"
ann=${host_address[ann1]}
bob=${host_address[bob1]}
install_user ann1 ann userEmail=ann@example.org
install_user bob1 bob userEmail=bob@example.org
write_contact ann1 ann bob
record_wire bob1 "$work/wire1"
start_user bob1 bob "$bob_display"
start_user ann1 ann "$ann_display"
DISPLAY=$bob_display wait_until 20 shown "$dialog_title" || { shot "$bob_display" 1-no-dialog; fail "no request dialog at bob"; }
shot "$bob_display" 1-request
wait_until 5 wire_has "$work/wire1" "$ann" "$bob" '\xFBinf,ann,"ann@example.org","bob"' ||
  fail "no hello from ann on the wire: $(wire_lines "$work/wire1" "$ann" "$bob" | head -n 3 | tr "\n" " ")"
! wire_has "$work/wire1" "$bob" "$ann" '\xFC' || fail "bob answered ann's hello before he was asked"
answer_dialog "$bob_display" Reject || fail "no request dialog to answer at bob"
wait_until 5 wire_has "$work/wire1" "$bob" "$ann" '\xFBdecline,bob,"",""' ||
  fail "no decline from bob: $(wire_lines "$work/wire1" "$bob" "$ann" | head -n 3 | tr "\n" " ")"
ann_bob="$(user_folder ann1 ann)/bob.cnt"
wait_until 5 test ! -e "$ann_bob" || fail "ann's bob.cnt is still there after bob declined"
[ ! -e "$(user_folder bob1 bob)/ann.cnt" ] || fail "bob got ann.cnt though he rejected her"
DISPLAY=$bob_display wait_until 5 hidden "$dialog_title" || fail "the dialog stayed after Reject"
say "rejected: decline on the wire, ann's bob.cnt gone"
running_once bob1 "$(host_program bob1)/hubdesk" || fail "bob's client is gone after Reject"
stop_host ann1
stop_host bob1

# ======== Accept, away, a chat left ringing, a flood ========
say "--- accept (hosts ann2 ${host_address[ann2]}, bob2 ${host_address[bob2]})"
ann=${host_address[ann2]}
bob=${host_address[bob2]}
install_user ann2 ann userEmail=ann@example.org "AwayMessage=$away_message"
install_user bob2 bob userEmail=bob@example.org
write_contact ann2 ann bob
record_wire bob2 "$work/wire2"
start_user bob2 bob "$bob_display"
start_user ann2 ann "$ann_display"
DISPLAY=$bob_display wait_until 20 shown "$dialog_title" || { shot "$bob_display" 2-no-dialog; fail "no request dialog at bob"; }
answer_dialog "$bob_display" Accept || fail "no request dialog to answer at bob"
wait_until 5 wire_has "$work/wire2" "$bob" "$ann" '\xFC' ||
  fail "bob did not answer 0xFC: $(wire_lines "$work/wire2" "$bob" "$ann" | head -n 3 | tr "\n" " ")"
wait_until 5 test -e "$(user_folder bob2 bob)/ann.cnt" || fail "bob has no ann.cnt after Accept"
both_online() { contact_online ann2 ann bob 1 && contact_online bob2 bob ann 1; }
wait_until 10 both_online ||
  fail "not online to each other: ann's bob.cnt online=$(contact_key ann2 ann bob online), bob's ann.cnt online=$(contact_key bob2 bob ann online)"
shot "$bob_display" 2-accepted
say "accepted: 0xFC, bob has ann.cnt, both online"
running_once bob2 "$(host_program bob2)/hubdesk" || fail "bob's client is gone after Accept"

click_button ann2 "$ann_display" button.away
DISPLAY=$ann_display wait_until 5 shown '^Away Message$' || { shot "$ann_display" 3-no-away; fail "button.away showed no Away Message dialog"; }
away_line="\\xFBaway,ann,\"ann@example.org\",\"$away_message\""
wait_until 5 wire_has "$work/wire2" "$ann" "$bob" "$away_line" ||
  fail "no away line with ann's message to bob: $(wire_lines "$work/wire2" "$ann" "$bob" | tail -n 3 | tr "\n" " ")"
shot "$ann_display" 3-away
say "ann away: the dialog shows and bob got her message"

# A chat request on a connection that speaks for ann, left ringing.
say "a chat request left ringing (40 s)"
rawpeer say "$bob" 8096 46 '\xFBinf,ann,"ann@example.org","bob"' '\xFBchat,ann,"bob","{\rtf1\ansi\ hi}"' \
  >"$work/chat.out" 2>"$work/chat.err" || fail "the raw peer failed: $(cat "$work/chat.err")"
head -n 1 "$work/chat.out" | grep -q ' \\xFC$' || fail "the raw hello as ann was not accepted: $(head -n 3 "$work/chat.out")"
refusal=$(grep -F '\xFBchat,bob,"ann","{\x5Crtf1' "$work/chat.out" | grep -F '***Sorry bob ' | head -n 1 || true)
[ -n "$refusal" ] || fail "no refusal within 46 s: $(cat "$work/chat.out")"
after=${refusal%% *}
awk -v t="$after" 'BEGIN { exit !(t >= 38 && t <= 45) }' || fail "the refusal came after $after s, not 40"
say "refusal after $after s: $(echo "$refusal" | cut -d' ' -f2- | cut -c 1-70)..."
running_once bob2 "$(host_program bob2)/hubdesk" || fail "bob's client is gone after the refusal"

# Hostile hellos: a name that would be a path, then a flood of strangers.
before=$(ls "$(user_folder bob2 bob)" | sort | tr '\n' ' ')
rawpeer hellos "$bob" 8096 2 bob '../x' '..' 'a\b' >"$work/bad.out" || fail "the raw peer failed"
[ "$(grep -vc '^done$' "$work/bad.out")" -eq 0 ] || fail "bad names got an answer: $(cat "$work/bad.out")"
[ "$(dialogs_on "$bob_display")" -eq 0 ] || fail "a bad name opened a dialog"
names=()
for i in $(seq -w 1 24); do names+=("stranger$i"); done
rawpeer hellos "$bob" 8096 4 bob "${names[@]}" >"$work/flood.out" &
flood=$!
pids+=($flood)
at_least_dialogs() { [ "$(dialogs_on "$1")" -ge "$2" ]; }
# One address has at most 8 callers waiting for their hello; strangers whose hello awaits the
# user's decision do not count toward that (they would shut a buddy at that address out), and
# the dialogs' own limit of 16 holds them. How many of the 24 get their hello in before the
# address is full depends on timing: from 8 to 16.
wait_until 30 at_least_dialogs "$bob_display" 8 || fail "$(dialogs_on "$bob_display") request dialogs open after 24 strangers' hellos from one address, not at least 8"
wait $flood || fail "the raw peer failed"
open=$(dialogs_on "$bob_display")
shot "$bob_display" 4-flood
[ "$open" -ge 8 ] && [ "$open" -le 16 ] || fail "$open request dialogs open after 24 strangers' hellos from one address, not 8 to 16"
[ "$(grep -vc '^done$' "$work/flood.out")" -eq 0 ] || fail "strangers got an answer: $(head -n 3 "$work/flood.out")"
after_files=$(ls "$(user_folder bob2 bob)" | sort | tr '\n' ' ')
[ "$after_files" = "$before" ] || fail "files changed in bob's folder: before '$before', after '$after_files'"
[ ! -e "$(host_windows bob2)/my friends/x.cnt" ] || fail "the name ../x wrote a file"
rawpeer say "$bob" 8096 3 '\xFBinf,ann,"ann@example.org","bob"' >"$work/buddy.out" || fail "the raw peer failed"
head -n 1 "$work/buddy.out" | grep -q ' \\xFC$' || fail "bob no longer answers his buddy: $(cat "$work/buddy.out")"
say "no dialog for bad names, $open dialogs for 24 strangers from one address, no file written, bob still answers ann from the same address"

stop_host ann2
stop_host bob2
[ -z "$shots" ] || say "screenshots in $shots"
say "passed"
