#!/usr/bin/env bash
# A conference across three test hosts with the real programs: ann lists bob and carol, each of
# them lists ann; all sign on, each on a host and a display of his own. Everything of the
# conference passes through ann, so the peer link is recorded on ann's link alone.
#   - ann presses button.conf: her "Conference*" window opens; she invites bob, then carol,
#     from its Invite menu: each gets the invitation text as "conferenceopen", accepts in the
#     request dialog and announces himself (0xFA); ann relays the join to every guest and sends
#     the newcomer the member list (0xFC), her own entry "ann (Host)" included;
#   - button.conf again: the warning box, and still one conference window;
#   - bob's text goes to ann as "conference" and reaches carol as "conferencehost" from ann,
#     field b unchanged, never back to bob; ann's own text reaches both;
#   - carol closes her window: "conferenceleave" to ann, who relays 0xFD carol to bob; both
#     transcripts show "   carol has left this conference";
#   - ann closes hers: "conferenceclose" to every online buddy; bob's transcript shows
#     "   Conference hosted by ann (Host) has been closed." and a text bob types afterwards
#     stays on his side.
# The transcripts are saved with F2 when the windows open, so every later change is in the file.
#
#   conference_hosts_test.sh BUILD_DIR SOURCE_DIR [SCREENSHOT_FOLDER]
#
# Exits 77 (skipped) without root (network namespaces) or without a tool it needs.
set -euo pipefail

label=conference
build=$1
src=$2
shots=${3:-}
# shellcheck source=hosts_lib.sh
. "$(dirname "$0")/hosts_lib.sh"
# shellcheck source=buddy_hosts_lib.sh
. "$(dirname "$0")/buddy_hosts_lib.sh"
# shellcheck source=chat_hosts_lib.sh
. "$(dirname "$0")/chat_hosts_lib.sh"

hosts_require Xvfb xdotool xwininfo import convert ip unshare python3 -- hubdesk traywatch orvik-service
hosts_start
# This test's own network.
net=10.77.115
gateway=$net.1
hosts_up ann bob carol
say "network $net"
declare -A display
for name in ann bob carol; do
  d=""
  hosts_display d "$name"
  display[$name]=$d
done
hosts_service ann bob carol
say "service on $service"
[ -z "$shots" ] || { mkdir -p "$shots"; rm -f "$shots"/*.png; }
# Message boxes are logged ($box_log-HOST) and answered instead of shown.
box_log=$work/boxes

dialog_title='^Incoming Request\.\.\.$'
conference_title='^Conference\* - Orvik$'
guest_title='^ann\* - Orvik$'
declare -A transcript=(
  [ann]="$(host_windows ann)/ann-conference.rtf"
  [bob]="$(host_windows bob)/bob-conference.rtf"
  [carol]="$(host_windows carol)/carol-conference.rtf"
)

# The three installs side by side: each is many small steps.
installs=()
for name in ann bob carol; do
  install_user "$name" "$name" "userEmail=$name@example.org" &
  installs+=($!)
done
for i in "${!installs[@]}"; do wait "${installs[$i]}" || fail "the install on host $((i + 1)) failed"; done
for name in ann bob carol; do
  # No quick tips: a tip window would take the keys the test types.
  printf '[Settings]\r\nQuickTips=0\r\n' >>"$(host_program "$name")/Channels.ini"
done
write_contact ann ann bob
write_contact ann ann carol
write_contact bob bob ann
write_contact carol carol ann
record_wire ann "$work/wire" "$work/lines"

for name in ann bob carol; do start_user "$name" "$name" "${display[$name]}"; done
all_online() {
  contact_online ann ann bob 1 && contact_online ann ann carol 1 &&
    contact_online bob bob ann 1 && contact_online carol carol ann 1
}
wait_until 20 all_online || fail "ann, bob and carol are not online to each other"
say "online to each other"

ann=${host_address[ann]}
bob=${host_address[bob]}
carol=${host_address[carol]}
declare -A address=([ann]=$ann [bob]=$bob [carol]=$carol)

# The lines from FROM to TO (host names) on ann's link, each with its own bytes.
raw_lines() {
  LC_ALL=C awk -v f="${address[$1]}" -v t="${address[$2]}" \
    '$1 == f && $3 == t { sub(/^[^ ]+ [^ ]+ [^ ]+ [^ ]+ /, ""); print }' "$work/lines"
}
# Whether that wire holds LINE exactly (a printf %b format: \xFB and so on; "\\" for a backslash).
sent() {
  local expected
  expected=$(printf '%b' "$3")
  raw_lines "$1" "$2" | LC_ALL=C grep -a -x -F -q -- "$expected"
}
# grep on raw lines: "." matches any byte.
raw_grep() { LC_ALL=C grep -a "$@"; }
# The transcript of NAME as text holds each LINE exactly.
shows() {
  local text line
  text=$(transcript_text "${transcript[$1]}")
  shift
  for line in "$@"; do grep -x -F -q -- "$line" <<<"$text" || return 1; done
}
# The invitation ann sends: the chat RTF frame's header, then her name in bold (for `sent`).
header='{\\rtf1\\ansi\\deff0\\deftab720{\\fonttbl{\\f0\\fswiss MS Sans Serif;}{\\f1\\froman\\fcharset2 Symbol;}{\\f2\\fswiss Arial;}{\\f3\\fswiss Arial;}}{\\colortbl\\red0\\green0\\blue0;}'
invitation=$header'\\deflang1033\\pard\\plain\\f2\\fs20\\cf0\\b ann \\plain\\f2\\fs20\\cf0 invites you to join this conference\\par }'

# Invites GUEST from ann's Invite menu (its entries are "&bob" and "&carol") and has the guest
# accept in the request dialog.
invite() {
  local guest=$1 dialog
  keys_in_chat "${display[ann]}" "$conference_title" alt+i "${guest:0:1}"
  wait_until 10 sent ann "$guest" "\\xFBconferenceopen,ann,\"$guest\",\"$invitation\"" ||
    { shot "${display[ann]}" "invite-$guest-failed"
      fail "no invitation of $guest as it should be: $(raw_lines ann "$guest" | grep -a conferenceopen | cat -v | head -c 600)"; }
  DISPLAY=${display[$guest]} wait_until 15 shown "$dialog_title" ||
    { shot "${display[$guest]}" "request-$guest-failed"; fail "$guest: no request dialog for the invitation"; }
  dialog=$(DISPLAY=${display[$guest]} find_window "$dialog_title")
  DISPLAY=${display[$guest]} xdotool windowfocus --sync "$dialog"
  DISPLAY=${display[$guest]} xdotool key alt+a
  DISPLAY=${display[$guest]} wait_until 10 shown "$guest_title" ||
    { shot "${display[$guest]}" "accept-$guest-failed"; fail "$guest: Accept opened no window ann*"; }
  wait_until 10 sent "$guest" ann "\\xFBconference,$guest,\"ann*\",\"\\xFA$guest\"" ||
    fail "$guest did not announce himself to ann: $(raw_lines "$guest" ann | cat -v | tail -n 3)"
}
member_list_sent() {
  local guest=$1 entry
  shift
  for entry in "$@"; do sent ann "$guest" "\\xFBconferencehost,ann,\"$guest\",\"\\xFC$entry\"" || return 1; done
}

# --- ann opens her conference and invites bob ---
click_button ann "${display[ann]}" button.conf
DISPLAY=${display[ann]} wait_until 10 shown "$conference_title" ||
  { shot "${display[ann]}" conference-failed; fail "button.conf opened no conference window"; }
save_transcript "${display[ann]}" "$conference_title" "${transcript[ann]}"
wait_until 5 shows ann "   ann (Host) has joined this conference" ||
  fail "ann's window does not show her own entry: $(transcript_text "${transcript[ann]}")"
say "button.conf opened ann's conference window"

invite bob
wait_until 10 member_list_sent bob "ann (Host)" bob ||
  fail "bob did not get the member list: $(raw_lines ann bob | grep -a conferencehost | cat -v)"
wait_until 5 sent ann bob '\xFBconferencehost,ann,"bob","\xFAbob"' || fail "ann did not relay bob's join to him"
save_transcript "${display[bob]}" "$guest_title" "${transcript[bob]}"
wait_until 5 shows bob "ann invites you to join this conference" "   bob has joined this conference" ||
  fail "bob's window lacks the invitation or his join: $(transcript_text "${transcript[bob]}")"
wait_until 5 shows ann "   bob has joined this conference" || fail "ann's window does not show bob's join"
say "bob invited and joined: the join relayed, the member list sent"

invite carol
wait_until 10 member_list_sent carol "ann (Host)" bob carol ||
  fail "carol did not get the member list: $(raw_lines ann carol | grep -a conferencehost | cat -v)"
wait_until 5 sent ann bob '\xFBconferencehost,ann,"bob","\xFAcarol"' || fail "ann did not relay carol's join to bob"
wait_until 5 shows bob "   carol has joined this conference" || fail "bob's window does not show carol's join"
wait_until 5 shows ann "   carol has joined this conference" || fail "ann's window does not show carol's join"
save_transcript "${display[carol]}" "$guest_title" "${transcript[carol]}"
wait_until 5 shows carol "ann invites you to join this conference" "   carol has joined this conference" ||
  fail "carol's window lacks the invitation or her join: $(transcript_text "${transcript[carol]}")"
shot "${display[ann]}" 1-conference
say "carol invited and joined"

# --- button.conf again ---
# The pointer leaves the button first: a move with --sync to where it already is waits long.
DISPLAY=${display[ann]} xdotool mousemove 0 0
click_button ann "${display[ann]}" button.conf
warning=$(printf 'Warning\t%s\t%s' "ORVIK®" '\rAn existing conference is open. Please close that conference, then retry.')
wait_until 5 grep -q -x -F -- "$warning" "$box_log-ann" ||
  fail "button.conf again gave no warning: $(cat "$box_log-ann" 2>/dev/null)"
[ "$(DISPLAY=${display[ann]} xdotool search --onlyvisible --name "$conference_title" | wc -l)" -eq 1 ] ||
  fail "button.conf again opened a second conference window"
say "button.conf again warns: $(tail -n 1 "$box_log-ann")"

# --- bob speaks: ann shows it and passes it on to carol only ---
type_into "${display[bob]}" "$guest_title" 'hello from "bob"'
relayed_to_carol() { raw_lines ann carol | raw_grep -q '^.conferencehost,ann,"carol",".*hello from'; }
wait_until 10 relayed_to_carol || fail "bob's text did not reach carol: $(raw_lines bob ann | tail -n 1 | cat -v | head -c 600)"
# ann's own text after it: on ann's connection to bob it comes after anything of bob's own.
type_into "${display[ann]}" "$conference_title" 'hi both'
host_text_to() { raw_lines ann "$1" | raw_grep -q '^.conferencehost,ann,"'"$1"'",".*ann: .*hi both'; }
wait_until 10 host_text_to bob || fail "ann's text did not reach bob"
wait_until 10 host_text_to carol || fail "ann's text did not reach carol"
raw_lines bob ann >"$work/bob-to-ann"
raw_lines ann carol >"$work/ann-to-carol"
raw_lines ann bob >"$work/ann-to-bob"
python3 - "$work/bob-to-ann" "$work/ann-to-carol" "$work/ann-to-bob" <<'EOF' || fail "bob's text did not travel as it should"
import sys
def lines(path):
    return open(path, "rb").read().split(b"\n")[:-1]
def field_b(line, head):
    assert line.startswith(head) and line.endswith(b'"'), line[:80]
    return line[len(head):-1]
sent = [l for l in lines(sys.argv[1]) if b"hello from" in l]
assert len(sent) == 1, f"bob sent {len(sent)} lines with his text"
b = field_b(sent[0], b'\xfbconference,bob,"ann*","')
assert b.startswith(b"{\\rtf1\\ansi"), b[:40]
assert b"\\b\\cf0 bob: " in b and b"hello from \xefbob\xef" in b, b
assert b'"' not in b and b"\r" not in b and b"\n" not in b, b
relayed = [l for l in lines(sys.argv[2]) if b"hello from" in l]
assert len(relayed) == 1, f"carol got {len(relayed)} lines with bob's text"
assert field_b(relayed[0], b'\xfbconferencehost,ann,"carol","') == b, "field b changed on the way"
assert not any(b"hello from" in l for l in lines(sys.argv[3])), "bob's text went back to bob"
EOF
for name in ann carol; do
  wait_until 5 shows "$name" 'bob: hello from "bob"' ||
    fail "$name's window does not show bob's text: $(transcript_text "${transcript[$name]}")"
done
wait_until 5 shows bob 'bob: hello from "bob"' 'ann: hi both' ||
  fail "bob's window does not show his text and ann's: $(transcript_text "${transcript[bob]}")"
[ "$(transcript_text "${transcript[bob]}" | grep -c -F 'hello from')" -eq 1 ] || fail "bob's text shows twice at bob"
shot "${display[carol]}" 2-carol-text
say "bob's text reached carol as conferencehost from ann with field b unchanged, and not bob"

# --- carol leaves ---
keys_in_chat "${display[carol]}" "$guest_title" alt+f x
DISPLAY=${display[carol]} wait_until 5 hidden "$guest_title" || fail "carol's window did not close on File, Exit"
wait_until 10 sent carol ann '\xFBconferenceleave,carol,"carol@example.org","ann*"' ||
  fail "no conferenceleave from carol: $(raw_lines carol ann | tail -n 2 | cat -v)"
wait_until 10 sent ann bob '\xFBconferencehost,ann,"bob","\xFDcarol"' || fail "ann did not relay carol's leaving to bob"
for name in ann bob; do
  wait_until 5 shows "$name" "   carol has left this conference" ||
    fail "$name's window does not show carol leaving: $(transcript_text "${transcript[$name]}")"
done
shot "${display[bob]}" 3-carol-left
say "carol left: conferenceleave to ann, relayed to bob, both show \"   carol has left this conference\""

# --- ann closes her conference ---
keys_in_chat "${display[ann]}" "$conference_title" alt+f x
DISPLAY=${display[ann]} wait_until 5 hidden "$conference_title" || fail "ann's window did not close on File, Exit"
for guest in bob carol; do
  wait_until 10 sent ann "$guest" '\xFBconferenceclose,ann,"ann@example.org","Conference*"' ||
    fail "no conferenceclose to $guest: $(raw_lines ann "$guest" | tail -n 2 | cat -v)"
done
wait_until 5 shows bob "   Conference hosted by ann (Host) has been closed." ||
  fail "bob's window does not show the conference closed: $(transcript_text "${transcript[bob]}")"
# carol, who left before, has nothing to show for it: no window, no request.
DISPLAY=${display[carol]} hidden "$guest_title" || fail "the closing reopened carol's window"
DISPLAY=${display[carol]} hidden "$dialog_title" || fail "the closing asked carol something"
shot "${display[bob]}" 4-closed
# The persons list is empty now: a text bob types stays in his window.
conference_lines() { raw_lines bob ann | raw_grep -c '^.conference,bob,' || true; }
before=$(conference_lines)
type_into "${display[bob]}" "$guest_title" 'anyone there'
wait_until 5 shows bob 'bob: anyone there' || fail "bob's text after the close is not in his window"
sleep 1
[ "$(conference_lines)" -eq "$before" ] || fail "bob's text went out after the conference was closed"
say "ann closed: conferenceclose to both, bob shows \"   Conference hosted by ann (Host) has been closed.\", and his text stays with him"

# The clean-up ends the hosts and everything on them.
[ -z "$shots" ] || say "screenshots in $shots"
say "passed"
