#!/usr/bin/env bash
# A chat room across test hosts with the real programs: ann and bob, each signed on on a host
# and a display of his own, open the same room by starting hubdesk a second time with its
# "orvik:chatroom?" URL; the chat server (ngircd, scripts/chatserver) runs on a third host,
# where a plain IRC client also sits in the room and records what it receives.
#   - both rooms join (the second "orvik_user" gets a number), captions "Orvik Onsite - Lobby";
#   - each types a line with blanks and commas: the plain client receives exactly
#     "PRIVMSG #lobby :" + each line, and each finds the other's in his transcript saved with F2.
#
#   room_hosts_test.sh BUILD_DIR SOURCE_DIR [SCREENSHOT_FOLDER]
#
# Exits 77 (skipped) without root (network namespaces) or without a tool it needs.
set -euo pipefail

label=room
build=$1
src=$2
shots=${3:-}
# shellcheck source=hosts_lib.sh
. "$(dirname "$0")/hosts_lib.sh"
# shellcheck source=buddy_hosts_lib.sh
. "$(dirname "$0")/buddy_hosts_lib.sh"
# shellcheck source=chat_hosts_lib.sh
. "$(dirname "$0")/chat_hosts_lib.sh"

hosts_require Xvfb xdotool xwininfo import ip unshare python3 ngircd -- hubdesk traywatch orvik-service
hosts_start
net=10.77.19
gateway=$net.1
hosts_up ann bob irc
say "network $net"
ann_display="" bob_display=""
hosts_display ann_display ann
hosts_display bob_display bob
hosts_service ann bob
say "service on $service"
[ -z "$shots" ] || { mkdir -p "$shots"; rm -f "$shots"/*.png; }
# --- the chat server and a plain client in the room ---
irc=${host_address[irc]}
on_host irc "$src/scripts/chatserver" "$work/chatserver" 0.0.0.0 7000 >"$work/chatserver.log" 2>&1 &
pids+=($!)
on_host irc python3 - "$work/listener.txt" >"$work/listener.log" 2>&1 <<'PY' &
import socket, sys, time
for _ in range(100):
    try:
        s = socket.create_connection(("127.0.0.1", 7000))
        break
    except OSError:
        time.sleep(0.1)
out = open(sys.argv[1], "wb", buffering=0)
s.sendall(b"PASS listener\r\nNICK listener\r\nUSER listener 0 * :listener\r\n")
buf = b""
while True:
    data = s.recv(4096)
    if not data:
        break
    buf += data
    while b"\r\n" in buf:
        line, buf = buf.split(b"\r\n", 1)
        if line.startswith(b"PING "):
            s.sendall(b"PONG " + line[5:] + b"\r\n")
            continue
        out.write(line + b"\n")
        parts = line.split(b" ")
        if len(parts) > 1 and parts[1] in (b"376", b"422"):
            s.sendall(b"JOIN #lobby\r\n")
PY
pids+=($!)
wait_until 10 grep -q ' 366 listener #lobby ' "$work/listener.txt" || fail "the plain client did not get into #lobby"
say "chat server on $irc:7000, a plain client in #lobby"

install_user ann ann userEmail=ann@example.org
install_user bob bob userEmail=bob@example.org
start_user ann ann "$ann_display"
start_user bob bob "$bob_display"

# --- both open the room by a second start with the URL ---
url="orvik:chatroom?server=$irc&port=7000&name=Lobby&defaultRoom=lobby"
for name in ann bob; do
  display=ann_display
  [ "$name" = bob ] && display=bob_display
  on_host "$name" env DISPLAY="${!display}" QT_QPA_PLATFORM=xcb "$(host_program "$name")/hubdesk" "$url" \
    >"$work/$name-second.log" 2>&1 || true
  DISPLAY=${!display} wait_until 15 shown '^Orvik Onsite - Lobby$' ||
    { shot "${!display}" "room-$name-failed"; fail "$name: no room window 'Orvik Onsite - Lobby'"; }
done
joined() { [ "$(grep -c ' JOIN :\?#lobby' "$work/listener.txt")" -ge 2 ]; }
wait_until 10 joined || fail "the plain client did not see both join: $(cat "$work/listener.txt")"
grep -q '^:orvik_user[0-9]\{1,4\}!' "$work/listener.txt" || fail "the second orvik_user got no number"
shot "$ann_display" 1-ann-room
say "ann and bob are in #lobby"

ann_line='hello, room: ann here, with blanks'
bob_line='hi ann, bob, too , and more'
type_into "$ann_display" '^Orvik Onsite - Lobby$' "$ann_line"
type_into "$bob_display" '^Orvik Onsite - Lobby$' "$bob_line"
received() { [ "$(grep -c ' PRIVMSG #lobby :' "$work/listener.txt")" -ge 2 ]; }
wait_until 10 received || fail "the plain client did not receive both lines: $(cat "$work/listener.txt")"
for line in "$ann_line" "$bob_line"; do
  grep -q -x -F -- "PRIVMSG #lobby :$line" <(sed -n 's/^:[^ ]* \(PRIVMSG .*\)$/\1/p' "$work/listener.txt") ||
    fail "the plain client did not receive exactly 'PRIVMSG #lobby :$line': $(grep PRIVMSG "$work/listener.txt")"
done
say "the plain client received both lines exactly"

save_transcript "$ann_display" '^Orvik Onsite - Lobby$' "$(host_windows ann)/ann-room.rtf"
save_transcript "$bob_display" '^Orvik Onsite - Lobby$' "$(host_windows bob)/bob-room.rtf"
grep -q -a -F "$bob_line" "$(host_windows ann)/ann-room.rtf" ||
  fail "ann's saved transcript lacks bob's line: $(head -c 800 "$(host_windows ann)/ann-room.rtf")"
grep -q -a -F "$ann_line" "$(host_windows bob)/bob-room.rtf" ||
  fail "bob's saved transcript lacks ann's line: $(head -c 800 "$(host_windows bob)/bob-room.rtf")"
shot "$bob_display" 2-bob-saved
say "each finds the other's line in his transcript saved with F2"

# The clean-up takes the hosts down, which ends every program on them.
[ -z "$shots" ] || say "screenshots in $shots"
say "passed"
