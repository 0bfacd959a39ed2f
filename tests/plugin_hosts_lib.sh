# shellcheck shell=bash disable=SC2154 # src, work, python and pids are the sourcing test's
# Scripted plug-ins on test hosts (plugin_client.py); sourced after hosts_lib.sh, not run.

plugin_client=$src/hubdesk/plugins/tests/plugin_client.py

# A scripted plug-in ID on HOST, connected to ADDRESS:8090 and not yet registered. What it gets
# is in $work/ID.out, what it is to send goes through send.
plugin_connect() {
  local id=$1 host=$2 address=$3
  : >"$work/$id.ctl"
  on_host "$host" "$python" "$plugin_client" "$address" 8090 "$work/$id.out" "$work/$id.ctl" \
    2>"$work/$id.log" &
  pids+=($!)
  wait_until 10 grep -q -x "<connected>" "$work/$id.out" ||
    fail "plug-in $id could not connect to $address: $(cat "$work/$id.log" "$work/$id.out" 2>/dev/null)"
}
# The same, registered as ID.
plugin() {
  plugin_connect "$@"
  send "$1" "register $1"
  wait_until 5 grep -q -x -F "<registered>$1" "$work/$1.out" || fail "plug-in $1 was not registered"
}
send() { printf '%s\n' "$2" >>"$work/$1.ctl"; }
# The plug-in's lines, read as the client's code page.
plugin_lines() { iconv -f CP1252 -t UTF-8 "$work/$1.out"; }
plugin_has() { plugin_lines "$1" | grep -q -x -F -- "$2"; }
