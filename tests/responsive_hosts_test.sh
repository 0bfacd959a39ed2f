#!/usr/bin/env bash
# The window keeps answering under one load at a time, with the real programs: ann on a test
# host, signed on and logged in against the stand-in service. A probe plug-in on her host
# registers again and again (responsive_loads.py probe) and records how long each register
# waits for its answer. Of the registers that overlap the load, none may wait over 1 s and at
# most 1 in 20 over 0.5 s. The loads:
#   geturl  another plug-in's geturl waits on a web server that never answers; once the server
#           hangs up, that plug-in gets its "<urldone>" and only then the answer to its next line
#   names   a chat room whose server sends 30 names replies of about 5,000 bytes of new nicks
#           each (a scripted server: a real one cuts lines at 512 bytes), until the room has
#           worked through them (it joins again at the end of the welcome sent after them)
#   flood   ann's buddy bob, on 20 peer connections from his host, asks for a chat, which ann
#           accepts, then sends 1,000 chat lines on each connection, until every connection's
#           last line has been answered
# The figures (registers, the longest wait, those over 0.5 s) are printed for each load.
#
#   responsive_hosts_test.sh BUILD_DIR SOURCE_DIR LOAD
#
# Exits 77 (skipped) without root (network namespaces) or without a tool it needs.
set -euo pipefail

build=$1
src=$2
load=$3
label=responsive-$load
# shellcheck source=hosts_lib.sh
. "$(dirname "$0")/hosts_lib.sh"
# shellcheck source=plugin_hosts_lib.sh
. "$(dirname "$0")/plugin_hosts_lib.sh"
# shellcheck source=buddy_hosts_lib.sh
. "$(dirname "$0")/buddy_hosts_lib.sh"
python=/usr/bin/python3
[ -x "$python" ] || python=$(command -v python3)
loads=$src/tests/responsive_loads.py

case $load in
  geturl | names | flood) ;;
  *) echo "usage: $0 BUILD_DIR SOURCE_DIR geturl|names|flood" >&2; exit 2 ;;
esac

hosts_require Xvfb xdotool xwininfo import ip python3 -- hubdesk traywatch orvik-service
hosts_start
net=10.77.42
gateway=$net.1
"$hosts" down --net "$net" >/dev/null 2>&1 || true
hosts_up ann bob
display=""
hosts_display display ann
hosts_service ann
say "network $net, service on $service"

install_user ann ann userEmail=ann@example.org
[ "$load" != flood ] || write_contact ann ann bob
start_user ann ann "$display"
ann=${host_address[ann]}
say "ann signed on"

# --- the probe ---
on_host ann "$python" "$loads" probe "$ann" 8090 "$work/probe.out" "$work/probe.stop" \
  2>"$work/probe.log" &
probe_pid=$!
pids+=("$probe_pid")
answered() { [ "$(awk 'NF == 2' "$work/probe.out" 2>/dev/null | wc -l)" -ge "$1" ]; }
wait_until 20 answered 10 || fail "the probe's registers are not answered: $(tail -n 3 "$work/probe.out" 2>/dev/null)"

# A time from a load's log (seconds since the epoch).
logged() { awk -v w="$2" '$1 == w {print $2; exit}' "$1"; }
log_has() { [ -n "$(logged "$1" "$2")" ]; }

# --- the load: its start and end, in seconds since the epoch ---
case $load in
  geturl)
    "$python" "$loads" never "$gateway" "$work/never.port" "$work/never.log" "$work/never.hangup" \
      2>"$work/never-server.log" &
    pids+=($!)
    wait_until 10 test -s "$work/never.port" || fail "the silent web server did not start"
    target=$(host_program ann)/got.bin
    plugin g ann "$ann"
    send g "geturl http://$gateway:$(cat "$work/never.port")/never $target"
    send g "getid"
    wait_until 20 log_has "$work/never.log" taken || fail "the geturl did not reach the silent server"
    start=$(logged "$work/never.log" taken)
    # The load lasts while the download waits; the default bounds would end it after a minute.
    sleep 8
    ! plugin_has g "<urldone>${target,,}" || fail "the geturl ended before the server hung up"
    ! plugin_has g "<login>ann" || fail "the line after the geturl was answered before its <urldone>"
    end=$(date +%s.%N)
    touch "$work/never.hangup"
    wait_until 20 plugin_has g "<login>ann" || fail "no answer after the server hung up: $(plugin_lines g | tr '\n' '|')"
    [ "$(plugin_lines g | grep -n -x -F -e "<urldone>${target,,}" -e "<login>ann" | cut -d: -f2- | tr '\n' '|')" = \
      "<urldone>${target,,}|<login>ann|" ] || fail "not <urldone>, then the next answer: $(plugin_lines g | tr '\n' '|')"
    say "the asker got <urldone> once the server hung up, then the answer to its next line"
    ;;
  names)
    "$python" "$loads" names "$gateway" "$work/names.port" "$work/names.log" 30 5000 \
      2>"$work/names-server.log" &
    pids+=($!)
    wait_until 10 test -s "$work/names.port" || fail "the chat server did not start"
    url="orvik:chatroom?server=$gateway&port=$(cat "$work/names.port")&name=Lobby&defaultRoom=lobby"
    on_host ann env DISPLAY="$display" QT_QPA_PLATFORM=xcb "$(host_program ann)/hubdesk" "$url" \
      >"$work/ann-second.log" 2>&1 || true
    wait_until 20 log_has "$work/names.log" names || fail "the room did not join: $(cat "$work/names-server.log")"
    start=$(logged "$work/names.log" names)
    wait_until 240 log_has "$work/names.log" worked || fail "the room did not work through the names"
    # Work left over after the marker would show in the probe here.
    sleep 2
    end=$(date +%s.%N)
    say "the room worked through the names in $(awk -v s="$start" -v e="$(logged "$work/names.log" worked)" \
      'BEGIN {printf "%.1f", e - s}') s"
    ;;
  flood)
    on_host bob "$python" "$loads" flood "$ann" 8096 "$work/flood.log" "$work/flood.go" 20 1000 bob ann \
      2>"$work/flood-driver.log" &
    pids+=($!)
    wait_until 60 log_has "$work/flood.log" asked || fail "bob's connections were not accepted: $(cat "$work/flood-driver.log")"
    DISPLAY=$display wait_until 20 shown "$dialog_title" || fail "bob's chat brought ann no request dialog"
    answer_dialog "$display" Accept || fail "no request dialog to answer"
    DISPLAY=$display wait_until 10 shown '^bob - Orvik$' || fail "Accept opened no chat window with bob"
    touch "$work/flood.go"
    wait_until 20 log_has "$work/flood.log" flood || fail "bob did not start his flood: $(cat "$work/flood-driver.log")"
    start=$(logged "$work/flood.log" flood)
    wait_until 240 log_has "$work/flood.log" answered || fail "bob's lines were not all answered: $(cat "$work/flood-driver.log")"
    # Work left over after the marker would show in the probe here.
    sleep 2
    end=$(date +%s.%N)
    say "ann worked through the flood in $(awk -v s="$start" -v e="$(logged "$work/flood.log" answered)" \
      'BEGIN {printf "%.1f", e - s}') s: $(cat "$work/flood-driver.log")"
    ;;
esac

touch "$work/probe.stop"
wait_until 10 bash -c "! kill -0 $probe_pid" || fail "the probe did not end"

# --- the figures: the registers whose wait overlaps the load ---
read -r count longest over < <(awk -v s="$start" -v e="$end" '
  $1 + $2 >= s && $1 <= e { n++; if ($2 > max) max = $2; if ($2 > 0.5) over++ }
  END { printf "%d %.3f %d\n", n, max, over }' "$work/probe.out")
say "figures: $count registers during the load, the longest waited $longest s, $over over 0.5 s"
awk -v m="$longest" 'BEGIN { exit !(m <= 1.0) }' || fail "a register waited $longest s, over 1 s"
[ $((over * 20)) -le "$count" ] || fail "$over of $count registers waited over 0.5 s, more than 1 in 20"
[ "$count" -ge 10 ] || fail "only $count registers during the load: too few to judge"
say "passed"
