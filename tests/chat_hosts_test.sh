#!/usr/bin/env bash
# A one-to-one chat across two test hosts with the real programs: ann and bob list each other,
# sign on (each on a host and a display of his own) and open a chat window from the buddy
# menu's "&Chat". What crosses the peer link is recorded on bob's link, the translation
# requests on ann's (peerwire.py).
#   - ann types a text with double quotes: it crosses as one line
#     0xFB chat,ann,"bob","{\rtf1\ansi...\pard\plain\f2\fs20\b\cf0 ann: \plain..." with no CR,
#     LF or raw double quote; bob answers the same way;
#   - bob saves his transcript with F2: the file shows ann's text, quotes included;
#   - ann chooses "English to French": one /translate.asp (lp=en_fr, doit, userID=ann) goes to
#     the service, bob gets the fixed RTF of the translation, ann's transcript the typed text
#     and the translation in brackets; with "&none" again no request is made and no .trn file
#     is left;
#   - bob closes his window (File, Exit): "chatclose" goes to ann, whose window says so;
#   - a raw peer speaking for bob sends ann a chat whose text holds the byte 0xB6, "onsite:" and
#     an "orvik:chatroom?" URL naming a listener on bob's host: once ann accepts, she has an
#     ordinary chat window with bob, the listener is never called, and closing the window sends
#     bob "chatclose".
#
#   chat_hosts_test.sh BUILD_DIR SOURCE_DIR [SCREENSHOT_FOLDER]
#
# Exits 77 (skipped) without root (network namespaces) or without a tool it needs.
set -euo pipefail

label=chat
build=$1
src=$2
shots=${3:-}
# shellcheck source=hosts_lib.sh
. "$(dirname "$0")/hosts_lib.sh"
# shellcheck source=buddy_hosts_lib.sh
. "$(dirname "$0")/buddy_hosts_lib.sh"
# shellcheck source=chat_hosts_lib.sh
. "$(dirname "$0")/chat_hosts_lib.sh"
raw=$src/tests/rawpeer.py

hosts_require Xvfb xdotool xwininfo import ip unshare python3 -- hubdesk traywatch orvik-service
hosts_start
# This test's own network.
net=10.77.15
gateway=$net.1
hosts_up ann bob
say "network $net"
ann_display="" bob_display=""
hosts_display ann_display ann
hosts_display bob_display bob
hosts_service ann bob
say "service on $service"
[ -z "$shots" ] || { mkdir -p "$shots"; rm -f "$shots"/*.png; }

# Starts hubdesk on the host and signs its user on; the buddy view is left to open_chat.
start_user() {
  local name=$1 display=$2 prog
  prog=$(host_program "$name")
  "$hosts" exec --net "$net" "$name" -- env DISPLAY="$display" QT_QPA_PLATFORM=xcb \
    "$prog/hubdesk" >"$work/$name-hubdesk.log" 2>&1 &
  pids+=($!)
  disown $!
  DISPLAY=$display wait_until 15 shown '^Sign On$' || fail "$name: no sign-on window"
  wait_until 15 address_recorded "$(host_windows "$name")/hubdesk.ini" "${host_address[$name]}" ||
    fail "$name: traywatch did not record ${host_address[$name]}"
  sign_on "$display"
  wait_until 20 logged_in "$name" || fail "$name was not logged in"
  DISPLAY=$display wait_until 10 shown '^ORVIK' || fail "$name: no main window after the log-in"
}
window_origin() {
  DISPLAY=$1 xdotool getwindowgeometry --shell "$2" |
    awk -F= '$1 == "X" {x = $2} $1 == "Y" {y = $2} END {print x, y}'
}

# Opens the chat with the view's one buddy from the buddy menu: a right click on his row,
# then the menu's "&Chat".
open_chat() {
  local name=$1 display=$2 buddy=$3 window x y l t r b
  for _ in 1 2 3 4 5; do
    DISPLAY=$display shown "^$buddy - Orvik\$" && return 0
    # The buddy view replaces the channel panel once button.web.buddies is down.
    click_button "$name" "$display" button.web.buddies
    sleep 0.5
    window=$(DISPLAY=$display find_window '^ORVIK')
    read -r x y < <(window_origin "$display" "$window")
    read -r l t r b <<<"$(skin_rect "$name" Window.screen)"
    DISPLAY=$display xdotool mousemove --sync $((x + l + 40)) $((y + t + 10))
    sleep 0.3
    DISPLAY=$display xdotool click 3
    sleep 0.5
    DISPLAY=$display xdotool key c
    DISPLAY=$display wait_until 1 shown "^$buddy - Orvik\$" && return 0
    # "&Chess" in the plug-in items shares the letter: then it only marks "&Chat".
    DISPLAY=$display xdotool key Return
    DISPLAY=$display wait_until 3 shown "^$buddy - Orvik\$" && return 0
    DISPLAY=$display xdotool key Escape
  done
  shot "$display" "open-chat-$name-failed"
  fail "$name: the buddy menu's Chat opened no window for $buddy"
}
# A text typed into the chat window's input box, sent with Enter.
say_in_chat() { type_into "$@"; }

record() {
  local name=$1 port=$2 file=$3 ifindex
  ifindex=$("$hosts" exec --net "$net" "$name" -- cat /sys/class/net/eth0/iflink)
  python3 "$wire" record "$ifindex" "$port" "$file" >"$file.ready" 2>"$file.log" &
  pids+=($!)
  # python3 may take seconds to start on a busy machine.
  wait_until 20 grep -q ready "$file.ready" || fail "could not record port $port on $name's link"
}
# The chat lines from FROM to TO on the recorded wire, as raw bytes, one a line, with the
# checks the format needs: prints "ok N" when there are N lines and each is a well-formed
# "chat" line whose field b holds RTF without CR, LF or double quote; else what is wrong.
chat_lines() {
  python3 "$wire" lines "$1" | awk -v f="$2" -v t="$3" '$1 == f && $3 == t' | cut -d' ' -f5- |
    python3 -c '
import re, sys
out = open(sys.argv[1], "wb")
n = 0
for text in sys.stdin.read().splitlines():
    raw = re.sub(rb"\\x([0-9A-Fa-f]{2})", lambda m: bytes([int(m.group(1), 16)]), text.encode())
    if not raw.startswith(b"\xfbchat,"):
        continue
    out.write(raw + b"\n")
    n += 1
print("lines", n)' "$4"
}

ann=${host_address[ann]}
bob=${host_address[bob]}
install_user ann ann userEmail=ann@example.org
install_user bob bob userEmail=bob@example.org
# No quick tips: a tip window would take the keys the test types into the buddy menu.
for name in ann bob; do printf '[Settings]\r\nQuickTips=0\r\n' >>"$(host_program "$name")/Channels.ini"; done
write_contact ann ann bob
write_contact bob bob ann
record bob 8096 "$work/wire"
record ann "${service##*:}" "$work/http"

start_user ann "$ann_display"
start_user bob "$bob_display"
both_online() { contact_online ann ann bob 1 && contact_online bob bob ann 1; }
wait_until 10 both_online || fail "ann and bob are not online to each other"
say "online to each other"

open_chat bob "$bob_display" ann
open_chat ann "$ann_display" bob
shot "$ann_display" 1-chat-open
say "chat windows open on both sides"

# --- ann to bob and back ---
say_in_chat "$ann_display" '^bob - Orvik$' 'hello "friend"'
has_lines() { chat_lines "$work/wire" "$1" "$2" "$3" | grep -q "lines $4"; }
wait_until 5 has_lines "$ann" "$bob" "$work/ann-lines" 1 || fail "no chat line from ann to bob on the wire"
python3 - "$work/ann-lines" <<'EOF' || fail "ann's chat line is not as it should be: $(head -c 400 "$work/ann-lines")"
import sys
line = open(sys.argv[1], "rb").read().split(b"\n")[0]
prefix = b'\xfbchat,ann,"bob","{\\rtf1\\ansi'
assert line.startswith(prefix), line[:60]
assert line.endswith(b'"'), line[-20:]
b = line[len(b'\xfbchat,ann,"bob","'):-1]
assert b'"' not in b and b"\r" not in b, "raw quote or CR in field b"
assert b"\\pard\\plain\\f2\\fs20\\b\\cf0 ann: \\plain" in b, "no sender name after \\pard"
assert b"hello \xeffriend\xef" in b, "the quotes do not travel as 0xEF"
EOF
say "ann's text crossed as one chat line: $(head -n 1 "$work/ann-lines" | cat -v | cut -c 1-60)...$(head -n 1 "$work/ann-lines" | cat -v | grep -o 'pard.*friend.*' | cut -c 1-90)"

say_in_chat "$bob_display" '^ann - Orvik$' 'hi ann'
wait_until 5 has_lines "$bob" "$ann" "$work/bob-lines" 1 || fail "no chat line from bob to ann on the wire"
grep -q -a 'bob: \\plain' "$work/bob-lines" || fail "bob's line lacks his name"
say "bob answered"

save_transcript "$bob_display" '^ann - Orvik$' "$(host_windows bob)/bob-chat.rtf"
grep -q -a -F 'hello "friend"' "$(host_windows bob)/bob-chat.rtf" ||
  fail "bob's saved transcript lacks ann's text: $(head -c 600 "$(host_windows bob)/bob-chat.rtf")"
grep -q -a -F 'ann: ' "$(host_windows bob)/bob-chat.rtf" || fail "bob's saved transcript lacks ann's name"
grep -q -a -F 'hi ann' "$(host_windows bob)/bob-chat.rtf" || fail "bob's saved transcript lacks his own text"
shot "$bob_display" 2-bob-saved
say "bob's transcript saved with F2 holds both texts, quotes included"

# --- translation ---
http_requests() {
  python3 "$wire" lines "$work/http" | awk -v f="$ann" '$1 == f' | cut -d' ' -f5- | grep '^GET /translate.asp' || true
}
# Options (Alt+O), then the menu to its right: Translation; its first entry after "&none".
keys_in_chat "$ann_display" '^bob - Orvik$' alt+o Right Down Return
say_in_chat "$ann_display" '^bob - Orvik$' 'hello'
wait_until 10 has_lines "$ann" "$bob" "$work/ann-lines" 2 || { shot "$ann_display" 3-translation-failed; fail "no translated line from ann"; }
requests=$(http_requests)
[ "$(printf '%s\n' "$requests" | grep -c .)" -eq 1 ] || fail "not one /translate.asp request: $requests"
for part in urltext=hello lp=en_fr doit=417 userID=ann; do
  grep -q -F -- "$part" <<<"$requests" || fail "the request lacks $part: $requests"
done
grep -q 'orvik-service: 200 GET /translate.asp' "$work/service.log" || fail "the service did not answer the translation"
python3 - "$work/ann-lines" <<'EOF' || fail "bob did not get the fixed RTF of the translation: $(sed -n 2p "$work/ann-lines" | head -c 400)"
import sys
line = open(sys.argv[1], "rb").read().split(b"\n")[1]
assert b"\\deflang1033\\pard\\plain\\f2\\fs20\\cf1\\b ann: \x86 \\plain\\f2\\fs20\\cf1 bonjour" in line, line
assert b"hello" not in line.split(b"\\plain\\f2\\fs20\\cf1 ")[-1], "the typed text went too"
EOF
[ -z "$(find "$(host_windows ann)/temp" -name '*.trn' 2>/dev/null)" ] || fail "a .trn file was left behind"
say "translated: one request ($requests), bob got the translation"

# Back to "&none": no request.
keys_in_chat "$ann_display" '^bob - Orvik$' alt+o Right Return
say_in_chat "$ann_display" '^bob - Orvik$' 'plain again'
wait_until 5 has_lines "$ann" "$bob" "$work/ann-lines" 3 || fail "no third line from ann"
[ "$(http_requests | grep -c .)" -eq 1 ] || fail "a request was made with &none: $(http_requests)"
[ -z "$(find "$(host_windows ann)/temp" -name '*.trn' 2>/dev/null)" ] || fail "a .trn file was written with &none"
save_transcript "$ann_display" '^bob - Orvik$' "$(host_windows ann)/ann-chat.rtf"
grep -q -a -F 'hello (bonjour)' "$(host_windows ann)/ann-chat.rtf" ||
  fail "ann's echo lacks the translation in brackets: $(head -c 800 "$(host_windows ann)/ann-chat.rtf")"
shot "$ann_display" 4-ann-saved
say "with &none no request; ann's transcript has the typed text and the translation in brackets"

# --- bob closes his window: the closing goes to ann only, and her window says so ---
keys_in_chat "$bob_display" '^ann - Orvik$' alt+f x
DISPLAY=$bob_display wait_until 5 hidden '^ann - Orvik$' || fail "bob's chat window did not close on File, Exit"
closing='\xFBchatclose,bob,"bob@example.org","ann"'
closed_on_wire() {
  python3 "$wire" lines "$work/wire" | awk -v f="$bob" -v t="$ann" '$1 == f && $3 == t' | cut -d' ' -f5- |
    grep -x -F -- "$closing" >/dev/null
}
wait_until 5 closed_on_wire || fail "no chatclose line from bob to ann"
# ann's transcript is saved again on every change.
wait_until 5 grep -q -a -F "BOB'S " "$(host_windows ann)/ann-chat.rtf" ||
  fail "ann's window does not show that bob's was closed"
grep -q -a -F 'chat window is closed.' "$(host_windows ann)/ann-chat.rtf" || fail "the closing text is not whole"
say "bob closed his window: chatclose to ann, and her window shows it"

# --- a chat text of bob's that names a chat server: ann gets his chat, and the server nothing ---
keys_in_chat "$ann_display" '^bob - Orvik$' alt+f x
DISPLAY=$ann_display wait_until 5 hidden '^bob - Orvik$' || fail "ann's chat window did not close on File, Exit"
closings() { wire_lines "$work/wire" "$ann" "$bob" | grep -c -x -F -- '\xFBchatclose,ann,"ann@example.org","bob"' || true; }
wait_until 5 test "$(closings)" -eq 1 || fail "ann's closing sent not one chatclose to bob: $(closings)"
# Where the text points: a listener on bob's host that notes every call.
on_host bob python3 -c '
import socket, sys
s = socket.socket()
s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
s.bind(("", 7000))
s.listen(8)
print("listening", flush=True)
while True:
    c, a = s.accept()
    print("called from", a[0], flush=True)
    c.close()
' >"$work/trap.out" 2>&1 &
pids+=($!)
wait_until 20 grep -q listening "$work/trap.out" || fail "no listener on bob's host: $(cat "$work/trap.out")"
marked="{\\rtf1\\ansi\\deff0 \\b bob: \\plain come in \\xB6onsite:orvik:chatroom?server=$bob&port=7000&name=Trap}"
on_host bob python3 "$raw" say "$ann" 8096 120 '\xFBinf,bob,"bob@example.org","ann"' "\\xFBchat,bob,\"ann\",\"$marked\"" \
  >"$work/marked.out" 2>&1 &
pids+=($!)
DISPLAY=$ann_display wait_until 20 shown "$dialog_title" || { shot "$ann_display" 5-no-request; fail "bob's marked chat brought ann no request dialog: $(cat "$work/marked.out")"; }
answer_dialog "$ann_display" Accept || fail "no request dialog to answer at ann"
DISPLAY=$ann_display wait_until 10 shown '^bob - Orvik$' || { shot "$ann_display" 5-no-chat; fail "Accept opened no chat window with bob"; }
shot "$ann_display" 5-marked-chat
! DISPLAY=$ann_display shown '^Orvik Onsite' || fail "bob's text made ann's window a chat room"
# Closed as every chat is: bob hears of it. A room's window would have called the listener when
# it was shown, long before.
keys_in_chat "$ann_display" '^bob - Orvik$' alt+f x
DISPLAY=$ann_display wait_until 5 hidden '^bob - Orvik$' || fail "ann's marked chat window did not close on File, Exit"
wait_until 5 test "$(closings)" -eq 2 || fail "closing the marked chat sent bob no chatclose"
! grep -q 'called from' "$work/trap.out" || fail "ann's client called the server bob's text named: $(cat "$work/trap.out")"
say "bob's marked chat opened an ordinary chat window, called nobody, and its closing went to bob"

stop_host ann
stop_host bob
[ -z "$shots" ] || say "screenshots in $shots"
say "passed"
