#!/usr/bin/env bash
# The incoming request dialog across test hosts with the real programs: ann lists bob, bob does
# not list ann, so ann's call reaches bob as a stranger's hello and bob's client asks him in
# the "Incoming Request..." dialog. What crosses the peer link is recorded on bob's link.
#   - Reject: bob writes 0xFB decline,bob,"","" and ann's client deletes bob.cnt;
#   - Accept (a second pair of hosts): bob writes 0xFC, gets ann.cnt, and both are online;
#     ann's button.away shows "Away Message" and bob gets "away" with her message;
#   - a raw peer speaking for ann asks bob to chat and gets no answer: the refusal line comes
#     40 s later on its connection;
#   - a raw peer sends hellos named "../x" and the like, then 30 strangers' hellos from one
#     address, one at a time: exactly 16 dialogs (one per stranger), the other connections closed
#     at once, no contact file written, and bob answers his buddy at that address right after;
#     of callers from one address who have not said an accepted hello, 8 wait, and a 9th closes
#     the oldest of them and is taken in its place.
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

# Hostile hellos from the raw host, one step at a time, each step's effect waited for before
# the next: a connection of the raw peer's session (rawpeer.py session) is opened, its lines
# sent, and what comes back read. A hello that leaves nothing waiting for bob is followed on
# its connection by a probe, a hello meant for another user: a connection bob still reads
# answers the probe 0xFE, one he has closed answers nothing.
coproc RAW { on_host raw python3 "$raw" session "$bob" 8096 20 2>"$work/session.err"; }
pids+=($RAW_PID)
reply=""
raw_do() {
  printf '%s\n' "$*" >&"${RAW[1]}"
  IFS= read -r -t 60 reply <&"${RAW[0]}" || fail "the raw peer did not answer '$*': $(cat "$work/session.err")"
}
hello_of() { printf '\\xFBinf,%s,"%s@example.org","bob"' "$1" "$1"; }
probe='\xFBinf,probe,"probe@example.org","nobody"'
# Opens connection ID, says NAME's hello on it and the probe after it, and reads the outcome.
hello_probed() {
  raw_do open "$1"
  raw_do send "$1" "$(hello_of "$2")" "$probe"
  raw_do next "$1"
}
dialogs_are() { [ "$(dialogs_on "$1")" -eq "$2" ]; }

before=$(ls "$(user_folder bob2 bob)" | sort | tr '\n' ' ')
i=0
for name in '../x' '..' 'a\b'; do
  i=$((i + 1))
  hello_probed "bad$i" "$name"
  [ "$reply" = "bad$i closed" ] || fail "the hello named $name was not dropped with its connection: $reply"
done
dialogs_are "$bob_display" 0 || fail "a bad name opened a dialog"

# 30 strangers from one address. The first 16 fill the request dialogs, one each: their hellos
# wait for bob's decision, unanswered. A stranger whose hello comes again gets no second dialog,
# and the 14 past the dialogs' limit none at all: their connections are closed at once, so they
# do not hold the address's 8 places for callers who have not yet said hello.
for i in $(seq -w 1 30); do
  if [ "$((10#$i))" -le 16 ]; then
    raw_do open "s$i"
    raw_do send "s$i" "$(hello_of "stranger$i")"
    DISPLAY=$bob_display wait_until 20 dialogs_are "$bob_display" "$((10#$i))" ||
      { shot "$bob_display" 4-flood-failed; fail "$(dialogs_on "$bob_display") request dialogs open after stranger$i's hello, not $((10#$i))"; }
  else
    hello_probed "s$i" "stranger$i"
    [ "$reply" = "s$i closed" ] ||
      fail "stranger$i's hello, past the 16 dialogs, left his connection open ($reply) with $(dialogs_on "$bob_display") dialogs open"
  fi
  if [ "$i" = 01 ]; then
    hello_probed again stranger01
    [ "$reply" = "again closed" ] || fail "stranger01's second hello was not dropped with its connection: $reply"
    dialogs_are "$bob_display" 1 || fail "stranger01's second hello opened a second dialog"
  fi
done
dialogs_are "$bob_display" 16 || fail "$(dialogs_on "$bob_display") request dialogs open after 30 strangers' hellos, not 16"
shot "$bob_display" 4-flood
for i in $(seq -w 1 16); do
  raw_do state "s$i"
  [ "$reply" = "s$i open 0" ] || fail "stranger$i, whose dialog is open, got an answer or lost his connection: $reply"
done
after_files=$(ls "$(user_folder bob2 bob)" | sort | tr '\n' ' ')
[ "$after_files" = "$before" ] || fail "files changed in bob's folder: before '$before', after '$after_files'"
[ ! -e "$(host_windows bob2)/my friends/x.cnt" ] || fail "the name ../x wrote a file"
# Right after them, bob's buddy at the same address is answered.
rawpeer say "$bob" 8096 3 '\xFBinf,ann,"ann@example.org","bob"' >"$work/buddy.out" || fail "the raw peer failed"
head -n 1 "$work/buddy.out" | grep -q ' \\xFC$' || fail "bob no longer answers his buddy: $(cat "$work/buddy.out")"
say "bad names dropped; 16 dialogs for 30 strangers from one address, the other 14 closed at once; no file written; bob answers ann from the same address"

# The address's 8 places for callers who have not had an accepted hello: 8 silent callers wait;
# a 9th closes the oldest of them and is taken (it answers the probe, whose 0xFE then closes
# it), and the other 7 still wait.
for i in 1 2 3 4 5 6 7 8; do
  raw_do open "w$i"
done
raw_do open w9
raw_do next w1
[ "$reply" = "w1 closed" ] || fail "a 9th caller from one address did not close the oldest: $reply"
raw_do send w9 "$probe"
raw_do next w9
[ "$reply" = "w9 line \\xFE" ] || fail "the 9th caller from one address was not taken: $reply"
raw_do next w9
[ "$reply" = "w9 closed" ] || fail "the 9th caller's refused hello left his connection open: $reply"
for i in 2 3 4 5 6 7 8; do
  raw_do state "w$i"
  [ "$reply" = "w$i open 0" ] || fail "caller $i of 8 from one address no longer waits: $reply"
done
say "8 callers from one address wait for their hello; a 9th closes the oldest and is taken"
eval "exec ${RAW[1]}>&-"

stop_host ann2
stop_host bob2
[ -z "$shots" ] || say "screenshots in $shots"
say "passed"
