#!/usr/bin/env bash
# A stranger at a buddy's address (the same machine or NAT), with the real programs on test
# hosts: bob's client lists ann and ann's lists bob; what comes from ann's host besides her own
# client is a raw peer (rawpeer.py) at her address. What crosses the peer link is recorded on
# bob's link.
#   - Before ann signs on, a stranger on her host holds 8 connections to bob's peer port and
#     re-opens each one bob closes, in each of four ways: silent, half a hello, a hello for
#     another user (answered 0xFE), the hello of "Unknown" (answered 0xFD). Meanwhile ann's
#     hello from that host, 10 times one after another, is answered 0xFC at least 9 times. The
#     stranger's hold is checked on bob's host: 8 connections from ann's address stand at his
#     peer port before ann calls (silent, half a hello), or the stranger's hellos were answered
#     (and closed, and re-opened) while she called.
#   - Then ann signs on and both are online. A hello as ann from her host is accepted and then
#     ends (its sender stops sending, and bob closes his side): bob keeps ann online, and his
#     next line for her, the away line of his button.away, goes to her.
#
#   peer_address_hosts_test.sh BUILD_DIR SOURCE_DIR
#
# Exits 77 (skipped) without root (network namespaces) or without a tool it needs.
set -euo pipefail

label=peer_address
build=$1
src=$2
# shellcheck source=hosts_lib.sh
. "$(dirname "$0")/hosts_lib.sh"
# shellcheck source=buddy_hosts_lib.sh
. "$(dirname "$0")/buddy_hosts_lib.sh"
raw=$src/tests/rawpeer.py

hosts_require Xvfb xdotool xwininfo import convert ip ss unshare python3 -- hubdesk traywatch orvik-service
hosts_start
# This test's own network; hosts that a killed run left on it go first.
net=10.77.41
gateway=$net.1
"$hosts" down --net "$net" >/dev/null 2>&1 || true
hosts_up ann bob
say "network $net"
ann_display="" bob_display=""
hosts_display ann_display ann
hosts_display bob_display bob
hosts_service ann bob
say "service on $service"

ann=${host_address[ann]}
bob=${host_address[bob]}
away_message="Back in ten minutes"
install_user ann ann userEmail=ann@example.org
install_user bob bob userEmail=bob@example.org "AwayMessage=$away_message"
write_contact ann ann bob
write_contact bob bob ann
record_wire bob "$work/wire"
start_user bob bob "$bob_display"
hello='\xFBinf,ann,"ann@example.org","bob"'
# The connections from ADDRESS that stand at bob's peer port, as bob's host sees them.
standing_from() {
  on_host bob ss -Htn state established "( sport = :8096 )" dst "$1" | wc -l
}

# ======== a stranger holds ann's address's waiting places ========
calls=10
for way in silent half refused unknown; do
  coproc HOLD { on_host ann python3 "$raw" hold "$bob" 8096 bob "$way" 8 2>"$work/hold-$way.log"; }
  hold_pid=$HOLD_PID
  pids+=("$hold_pid")
  IFS= read -r -t 60 started <&"${HOLD[0]}" || fail "the stranger ($way) did not start: $(cat "$work/hold-$way.log")"
  [ "$started" = holding ] || fail "the stranger ($way) said '$started'"
  case $way in
    silent | half)
      held() { [ "$(standing_from "$ann")" -ge 8 ]; }
      wait_until 10 held || fail "the stranger ($way) does not hold 8 connections at bob: $(standing_from "$ann")"
      ;;
  esac
  on_host ann python3 "$raw" calls "$bob" 8096 10 "$calls" "$hello" >"$work/calls-$way.out" 2>"$work/calls-$way.log" ||
    fail "ann's raw hellos failed: $(cat "$work/calls-$way.log")"
  # Its input closed, the stranger stops and reports.
  eval "exec ${HOLD[1]}>&-"
  IFS= read -r -t 60 summary <&"${HOLD[0]}" || fail "the stranger ($way) did not report: $(cat "$work/hold-$way.log")"
  wait "$hold_pid" 2>/dev/null || true
  answered=$(sed -n "s/^answered \([0-9]*\) of $calls\$/\1/p" "$work/calls-$way.out")
  say "$way: ann answered $answered of $calls times (slowest call $(awk 'NF == 3 && $3 > m {m = $3} END {print m + 0}' "$work/calls-$way.out") s); the stranger's connections: $summary"
  [ -n "$answered" ] && [ "$answered" -ge $((calls - 1)) ] ||
    fail "with a stranger at her address ($way), ann was answered ${answered:-?} of $calls times: $(tr '\n' ' ' <"$work/calls-$way.out")"
  read -r _ _ _ _ _ answers <<<"$summary"
  case $way in
    refused | unknown) [ "$answers" -ge 8 ] || fail "the stranger's hellos ($way) got only $answers answers" ;;
  esac
  running_once bob "$(host_program bob)/hubdesk" || fail "bob's client is gone after the stranger ($way)"
done

# ======== a forged hello as ann ends while hers stands ========
start_user ann ann "$ann_display"
both_online() { contact_online ann ann bob 1 && contact_online bob bob ann 1; }
wait_until 20 both_online ||
  fail "not online to each other: ann's bob.cnt online=$(contact_key ann ann bob online), bob's ann.cnt online=$(contact_key bob bob ann online)"
say "ann and bob online to each other"

coproc FORGED { on_host ann python3 "$raw" session "$bob" 8096 20 2>"$work/forged.log"; }
pids+=("$FORGED_PID")
reply=""
raw_do() {
  printf '%s\n' "$*" >&"${FORGED[1]}"
  IFS= read -r -t 60 reply <&"${FORGED[0]}" || fail "the raw peer did not answer '$*': $(cat "$work/forged.log")"
}
raw_do open forged
raw_do send forged "$hello"
raw_do next forged
[ "$reply" = 'forged line \xFC' ] || fail "the forged hello as ann was not accepted: $reply"
# Its sender stops; bob reads the end and closes his side, which he does as he handles it.
raw_do shut forged
raw_do next forged
[ "$reply" = "forged closed" ] || fail "bob did not close the ended forged connection: $reply"
contact_online bob bob ann 1 || fail "bob has ann offline after a forged hello as ann ended"

click_button bob "$bob_display" button.away
away_line="\\xFBaway,bob,\"bob@example.org\",\"$away_message\""
wait_until 10 wire_has "$work/wire" "$bob" "$ann" "$away_line" ||
  fail "bob's away line did not reach ann after the forged connection ended: $(wire_lines "$work/wire" "$bob" "$ann" | tail -n 5 | tr "\n" " ")"
contact_online bob bob ann 1 || fail "bob has ann offline after the forged hello ended"
say "a forged hello as ann ended: bob keeps ann online, and his away line reaches her"
eval "exec ${FORGED[1]}>&-"

stop_host ann
stop_host bob
say "passed"
