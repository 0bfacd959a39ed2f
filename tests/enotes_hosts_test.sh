#!/usr/bin/env bash
# eNotes between two users on two test hosts with the real programs: ann and bob list each
# other, each on a host and a display of his own, signed on with xdotool and logged in by
# traywatch against the stand-in service. ann composes from her buddy view (a double click on
# bob's row opens the note "To: bob"), types, and Enter sends.
#
#   - bob online: one "note" peer line from ann to bob crosses (recorded on bob's link with
#     peerwire.py), no /notein.asp and no box on ann's side; bob gets one ann_<digits>.txt in
#     his messages folder and a note window "From: ann";
#   - bob signed off (button.exit): one /notein.asp and ann's box "\rYour eNote was sent and
#     will be delivered the next time BOB is online."; when bob signs on again, his log-in
#     fetches it with one /getnotes.asp, files and shows it once, the service keeps nothing for
#     him, and signing on once more adds nothing.
#
#   enotes_hosts_test.sh BUILD_DIR SOURCE_DIR
#
# Uses the network 10.77.14. Exits 77 (skipped) without root or a tool it needs.
set -euo pipefail

label=enotes
build=$1
src=$2
# shellcheck source=hosts_lib.sh
. "$(dirname "$0")/hosts_lib.sh"
# shellcheck source=buddy_hosts_lib.sh
. "$(dirname "$0")/buddy_hosts_lib.sh"

hosts_require Xvfb xdotool xwininfo import convert ip unshare python3 -- hubdesk traywatch orvik-service
hosts_start
net=10.77.14
gateway=$net.1
"$hosts" down --net "$net" >/dev/null 2>&1 || true
hosts_up ann1 bob1
say "network $net"
ann_display="" bob_display=""
hosts_display ann_display ann1
hosts_display bob_display bob1
hosts_service ann bob
say "service on $service"
box_log=$work/boxes

ann=${host_address[ann1]}
bob=${host_address[bob1]}
install_user ann1 ann userEmail=ann@example.org
install_user bob1 bob userEmail=bob@example.org
write_contact ann1 ann bob
write_contact bob1 bob ann
record_wire bob1 "$work/wire"

notes_of_bob() { find "$(user_folder bob1 bob)/messages" -maxdepth 1 -type f -name 'ann_*.txt' 2>/dev/null | sort; }
count_notes_of_bob() { notes_of_bob | wc -l; }
note_windows() { { DISPLAY=$1 xdotool search --onlyvisible --name "^$2\$" 2>/dev/null || true; } | wc -l; }
waiting_for() {
  "$bin/orvik-service" accounts --data "$work/service" list | awk -F'\t' -v u="$1" '$1 == u {print $NF}'
}
note_lines() { wire_lines "$work/wire" "$ann" "$bob" | grep -c -F '\xFBnote,ann,' || true; }
boxes_of_ann() { cat "$box_log-ann1" 2>/dev/null || true; }
# Whether the command's output, a number, is N (for waiting on it).
is_count() { [ "$("${@:2}")" -eq "$1" ]; }
at_least() { [ "$("${@:2}")" -ge "$1" ]; }

# ann double-clicks bob's row in her buddy view, types TEXT into the note and presses Enter.
send_note_to_bob() {
  local text=$1 window x y l t r b note
  window=$(DISPLAY=$ann_display find_window '^ORVIK')
  [ -n "$window" ] || fail "ann: no main window"
  read -r x y < <(DISPLAY=$ann_display xdotool getwindowgeometry --shell "$window" |
    awk -F= '$1 == "X" {x = $2} $1 == "Y" {y = $2} END {print x, y}')
  read -r l t r b <<<"$(skin_rect ann1 Window.screen)"
  DISPLAY=$ann_display xdotool mousemove --sync $((x + l + 40)) $((y + t + 8))
  sleep 0.2
  DISPLAY=$ann_display xdotool click --repeat 2 --delay 60 1
  DISPLAY=$ann_display wait_until 5 shown '^To: bob$' || fail "ann: no note \"To: bob\" after a double click on bob"
  note=$(DISPLAY=$ann_display find_window '^To: bob$')
  DISPLAY=$ann_display xdotool windowfocus --sync "$note"
  DISPLAY=$ann_display xdotool type --delay 10 "$text"
  DISPLAY=$ann_display xdotool key Return
  DISPLAY=$ann_display wait_until 5 hidden '^To: bob$' || fail "ann: the note did not close on Enter"
}

start_user ann1 ann "$ann_display"
start_user bob1 bob "$bob_display"
both_online() { contact_online ann1 ann bob 1 && contact_online bob1 bob ann 1; }
wait_until 10 both_online || fail "ann and bob are not online to each other"
say "online to each other"

# ======== bob online: the peer link ========
from_line=$(wc -l <"$work/service.log")
send_note_to_bob "Lunch at noon & bring 'the' notes"
wait_until 5 is_count 1 count_notes_of_bob || fail "bob has $(count_notes_of_bob) notes from ann, not 1"
wait_until 15 is_count 1 note_lines ||
  fail "not one note line from ann to bob: $(wire_lines "$work/wire" "$ann" "$bob" | tail -n 5 | tr "\n" " ")"
line=$(wire_lines "$work/wire" "$ann" "$bob" | grep -F '\xFBnote,ann,')
case $line in
  '\xFBnote,ann,"x\xB6'*'","Lunch at noon & bring \xEEthe\xEE notes"') ;;
  *) fail "the note line is not as sent: $line" ;;
esac
file=$(notes_of_bob)
[[ $(basename "$file") =~ ^ann_[0-9]+\.txt$ ]] || fail "the stored note's name is not ann_<digits>.txt: $file"
[ "$(ini_value "$file" enote from)" = ann ] || fail "the stored note is not from ann"
DISPLAY=$bob_display wait_until 5 shown '^From: ann$' || fail "bob: no note window \"From: ann\""
sleep 0.5
[ "$(count_requests "$from_line" /notein.asp)" -eq 0 ] || fail "a note to an online buddy went to the notes host"
[ -z "$(boxes_of_ann)" ] || fail "ann saw a box for a note to an online buddy: $(boxes_of_ann)"
say "bob online: one note line, no notes host, no box; filed as $(basename "$file") and shown"

# ======== bob signed off: the notes host ========
click_button bob1 "$bob_display" button.exit
session_ended() { ! shown '^ORVIK' && shown '^Sign On$'; }
DISPLAY=$bob_display wait_until 10 session_ended || fail "bob's session did not end on button.exit"
wait_until 10 contact_online ann1 ann bob 0 || fail "ann still has bob online after his exit"
shown_before=$(note_windows "$bob_display" 'From: ann')
from_line=$(wc -l <"$work/service.log")
send_note_to_bob "Call me when you are back"
ann_boxed() { [ -n "$(boxes_of_ann)" ]; }
wait_until 10 ann_boxed || fail "ann saw no box after a note to bob offline"
sleep 0.5
expected=$'Information\tORVIK\xc2\xae\t\\rYour eNote was sent and will be delivered the next time BOB is online.'
[ "$(boxes_of_ann)" = "$expected" ] || fail "ann's box is not the delivery box: $(boxes_of_ann)"
[ "$(count_requests "$from_line" /notein.asp)" -eq 1 ] || fail "not one /notein.asp: $(requests_since "$from_line" | tr "\n" " ")"
[ "$(note_lines)" -eq 1 ] || fail "a note to bob offline crossed the peer link"
[ "$(waiting_for bob)" = 1 ] || fail "the service keeps $(waiting_for bob) notes for bob, not 1"
say "bob offline: one /notein.asp and the delivery box"

sign_on "$bob_display"
wait_until 20 at_least 1 count_requests "$from_line" /getnotes.asp || fail "bob's log-in fetched no notes: $(requests_since "$from_line" | tr "\n" " ")"
wait_until 5 is_count 2 count_notes_of_bob || fail "bob has $(count_notes_of_bob) notes from ann, not 2"
wait_until 5 is_count $((shown_before + 1)) note_windows "$bob_display" 'From: ann' ||
  fail "bob: $(note_windows "$bob_display" 'From: ann') notes from ann shown, $shown_before before the fetch"
[ "$(waiting_for bob)" = 0 ] || fail "the service still keeps $(waiting_for bob) notes for bob"
newest=$(ls -t "$(user_folder bob1 bob)"/messages/ann_*.txt | head -n 1)
tr -d '\r' <"$newest" | grep -q -x 'message=Call me when you are back' || fail "the fetched note's text: $(cat "$newest")"
[ ! -e "$(host_program bob1)/notesin.dat" ] || fail "notesin.dat was left behind"
say "bob's next log-in fetched, filed and showed it once; the service keeps none"

# Signing on once more fetches again and adds nothing.
fetches=$(count_requests "$from_line" /getnotes.asp)
click_button bob1 "$bob_display" button.exit
DISPLAY=$bob_display wait_until 10 session_ended || fail "bob's session did not end the second time"
sign_on "$bob_display"
wait_until 20 at_least $((fetches + 1)) count_requests "$from_line" /getnotes.asp || fail "the second log-in fetched no notes"
sleep 1
[ "$(count_notes_of_bob)" -eq 2 ] || fail "signing on again added notes: $(count_notes_of_bob)"
[ "$(count_requests "$from_line" /getnotes.asp)" -eq $((fetches + 1)) ] || fail "more than one fetch for one log-in"
say "signing on again adds nothing"
stop_host ann1
stop_host bob1
say "passed"
