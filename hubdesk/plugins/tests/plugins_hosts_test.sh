#!/usr/bin/env bash
# Plug-ins across test hosts with the real programs: ann, bob and carol each on a host of
# their own (network 10.77.17), signed on one after another on one virtual display and logged
# in by traywatch against the stand-in service; ann lists bob and carol, each of them lists ann.
# Scripted plug-ins (plugin_client.py) connect to their host's local address on port 8090:
#   - "register x" on each host; ann's "sendpluginmsg bob x Hello" reaches bob's plug-in as
#     "<plugin.msg>ann x hello";
#   - ann's plug-in disconnects: bob's gets "<plugin.close>ann x", carol's (no exchange) nothing;
#   - a connection from bob's host to ann's port 8090 is closed at once, and so is a "register"
#     from ann's own loopback address;
#   - carol allows remote plug-ins: "registerssl carol <password> r" from bob's host is answered
#     "<registeredSSL>r";
#   - bob's programs end: ann's other plug-in gets "<offline>bob".
#
#   plugins_hosts_test.sh BUILD_DIR SOURCE_DIR
#
# Exits 77 (skipped) without root (network namespaces) or without a tool it needs.
set -euo pipefail

label=plugins
build=$1
src=$2
# shellcheck source=../../../tests/hosts_lib.sh
. "$src/tests/hosts_lib.sh"
# shellcheck source=../../../tests/plugin_hosts_lib.sh
. "$src/tests/plugin_hosts_lib.sh"
# The system interpreter: a version-manager shim can take seconds to start on a busy machine.
python=$( [ -x /usr/bin/python3 ] && echo /usr/bin/python3 || command -v python3)

hosts_require Xvfb xdotool xwininfo ip python3 -- hubdesk traywatch orvik-service
hosts_start
# This test's own network.
net=10.77.17
gateway=$net.1
"$hosts" down --net "$net" >/dev/null 2>&1 || true
hosts_up ann bob carol
display=""
hosts_display display ann
hosts_service ann bob carol
say "network $net, service on $service"

write_contact() {
  printf '[Friend]\r\nUserID=%s\r\nemail=%s@example.org\r\nisGroup=0\r\n' "$3" "$3" \
    >"$(user_folder "$1" "$2")/$3.cnt"
}
contact_online() { [ "$(ini_value "$(user_folder "$1" "$2")/$3.cnt" Friend online)" = 1 ]; }
logged_in() {
  local prog
  prog=$(host_program "$1")
  [ "$(head -n 1 "$prog/logon.htm" 2>/dev/null | tr -d '\r\n')" = success ]
}

# Starts hubdesk on the host (it starts traywatch), signs the user on and waits for the log-in.
start_user() {
  local name=$1
  on_host "$name" env DISPLAY="$display" QT_QPA_PLATFORM=xcb "$(host_program "$name")/hubdesk" \
    >"$work/$name-hubdesk.log" 2>&1 &
  pids+=($!)
  disown $!
  DISPLAY=$display wait_until 15 shown '^Sign On$' || fail "$name: no sign-on window"
  wait_until 15 address_recorded "$(host_windows "$name")/hubdesk.ini" "${host_address[$name]}" ||
    fail "$name: traywatch did not record ${host_address[$name]}"
  sign_on "$display"
  wait_until 20 logged_in "$name" || fail "$name was not logged in"
  DISPLAY=$display wait_until 10 hidden '^Sign On$' || fail "$name: the sign-on window stayed"
}

got() { grep -q -x -F -- "$2" "$work/$1.out"; }
expect() {
  wait_until 5 got "$1" "$2" || fail "plug-in $1 did not get '$2': $(tr '\n' '|' <"$work/$1.out")"
}
lines_of() { grep -v -x -e '<connected>' -e '<closed>' -e '<quit>' "$work/$1.out" || true; }

for user in ann bob carol; do
  install_user "$user" "$user" "userEmail=$user@example.org"
done
write_contact ann ann bob
write_contact ann ann carol
write_contact bob bob ann
write_contact carol carol ann
# carol takes plug-ins from other machines.
printf '[Settings]\r\nAllowRemotePlugins=1\r\n' >>"$(host_program carol)/Channels.ini"

start_user ann
start_user bob
start_user carol
all_online() {
  contact_online ann ann bob && contact_online ann ann carol && contact_online bob bob ann &&
    contact_online carol carol ann
}
wait_until 15 all_online || fail "the three are not online to each other"
say "signed on and online to each other"

ann=${host_address[ann]}
bob=${host_address[bob]}
carol=${host_address[carol]}
plugin_connect ann_x ann "$ann"
plugin_connect ann_y ann "$ann"
plugin_connect bob_x bob "$bob"
plugin_connect carol_x carol "$carol"
send ann_x "REGISTER X"
send ann_y "register y"
send bob_x "register x"
send carol_x "register x"
expect ann_x "<registered>x"
expect ann_y "<registered>y"
expect bob_x "<registered>x"
expect carol_x "<registered>x"
send ann_y "GetID"
expect ann_y "<login>ann"
send ann_y "getonlinelist"
expect ann_y "<listdone>"
[ "$(lines_of ann_y | sed -n '/^<login>ann$/,$p' | tail -n +2 | tr '\n' ' ')" = "<online>bob <online>carol <listdone> " ] ||
  fail "ann's online list: $(lines_of ann_y | tr '\n' '|')"
say "registered on each host; the session answers"

send ann_x "sendpluginmsg bob x Hello"
expect bob_x "<plugin.msg>ann x hello"
send ann_x quit
expect bob_x "<plugin.close>ann x"
sleep 1
! got carol_x "<plugin.close>ann x" || fail "carol's plug-in got ann's close without any exchange"
[ "$(lines_of carol_x)" = "<registered>x" ] || fail "carol's plug-in got lines: $(lines_of carol_x | tr '\n' '|')"
say "plug-in message to bob; the close only to him"

plugin_connect probe_remote bob "$ann"
expect probe_remote "<closed>"
plugin_connect probe_loopback ann 127.0.0.1
send probe_loopback "register foo"
expect probe_loopback "<closed>"
[ -z "$(lines_of probe_remote)$(lines_of probe_loopback)" ] || fail "a refused connection got a reply"
say "bob's host and ann's loopback turned away"

plugin_connect probe_ssl bob "$carol"
send probe_ssl "registerssl carol $password r"
expect probe_ssl "<registeredSSL>r"
say "remote registration on carol's host"

stop_host bob
expect ann_y "<offline>bob"
say "bob's programs ended: ann's plug-in told"
say "passed"
