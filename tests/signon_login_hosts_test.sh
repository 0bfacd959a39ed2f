#!/usr/bin/env bash
# From sign-on to log-in with the real programs: the stand-in service, hubdesk and traywatch as
# installed by scripts/install-suite, hubdesk driven under Xvfb with xdotool as a user would.
# The programs run on test hosts (scripts/hosts), as 127.0.0.1 is no usable address; the
# service runs in the root namespace on the bridge address. For each start order (traywatch
# first, which starts hubdesk, and then hubdesk by hand; hubdesk first, which starts traywatch
# from the install folder) and for connection speeds 1 and 3 it checks that
#   - before sign-on traywatch has found the host's address and written it to hubdesk.ini
#     [MAIN] localAddress, and nothing was fetched into the program folder;
#   - after sign-on the main window's code 6 reaches traywatch, which checks the address again
#     (speed 1: a second /IPrequest.asp; speed 3: its own host name) and answers with code 1,
#     upon which hubdesk logs in: login.asp answers "success", then engines.inf and
#     channels.inf land in the program folder;
#   - the exchange of sends does not stall: the log-in follows the key press well within the
#     5 seconds a send waits, so no send timed out;
#   - at speed 3 no /IPrequest.asp reaches the service at all;
#   - one hubdesk and one traywatch run on the host afterwards.
#
#   signon_login_hosts_test.sh BUILD_DIR SOURCE_DIR [SCREENSHOT_FOLDER]
#
# Screenshots of the logged-in side bar are kept in SCREENSHOT_FOLDER when given. Exits 77
# (skipped) without root (network namespaces) or without a tool it needs.
set -euo pipefail

label=signon-login
build=$1
src=$2
shots=${3:-}
# shellcheck source=hosts_lib.sh
. "$(dirname "$0")/hosts_lib.sh"

hosts_require Xvfb xdotool xwininfo import ip unshare -- hubdesk traywatch orvik-service
hosts_start
hosts_claim_network

# --- the test hosts: one per case, so no case sees another's files or windows ---
cases=(twfirst1 hdfirst1 twfirst3 hdfirst3)
hosts_up "${cases[@]}"
say "network $net, hosts ${cases[*]}"

hosts_display DISPLAY "${cases[0]}"
export DISPLAY

hosts_service ann
say "service on $service"

# --- one case: a start order and a connection speed on a host of its own ---
run_case() {
  local name=$1 order=$2 speed=$3
  local address=${host_address[$name]} dir=${host_dir[$name]}
  local prog=$dir/program win=$dir/windows
  local hubdesk=$prog/hubdesk traywatch=$prog/traywatch
  say "--- $name: $order first, connection speed $speed, host address $address"

  # The install, the user "ann" as the last user, with a profile and no saved password.
  install_user "$name" ann
  printf '[Settings]\r\nConnectionSpeed=%s\r\n' "$speed" >"$prog/Channels.ini"

  local start
  start=$(wc -l <"$work/service.log")
  local run=("$hosts" exec --net "$net" "$name" -- env DISPLAY="$DISPLAY" QT_QPA_PLATFORM=xcb)

  if [ "$order" = traywatch ]; then
    "${run[@]}" "$traywatch" >"$work/$name-traywatch.log" 2>&1 &
    pids+=($!)
    wait_until 15 address_recorded "$win/hubdesk.ini" "$address" ||
      fail "$name: traywatch did not record $address (localAddress=$(ini_value "$win/hubdesk.ini" MAIN localAddress))"
    # Online with no main client running, traywatch starts hubdesk itself.
    wait_until 15 shown '^Sign On$' || fail "$name: traywatch started no hubdesk with its sign-on window"
    running_once "$name" "$hubdesk" || fail "$name: $(count_running "$name" "$hubdesk") hubdesk programs run"
    # Then hubdesk as the user starts it: the second start hands over and ends.
    timeout 20 "${run[@]}" "$hubdesk" >>"$work/$name-hubdesk.log" 2>&1 ||
      fail "$name: the second hubdesk did not end cleanly"
  else
    "${run[@]}" "$hubdesk" >"$work/$name-hubdesk.log" 2>&1 &
    pids+=($!)
    wait_until 15 shown '^Sign On$' || fail "$name: no sign-on window"
    # hubdesk starts traywatch from the install folder; it checks the address at once.
    wait_until 15 running_once "$name" "$traywatch" || fail "$name: hubdesk did not start $traywatch"
    wait_until 15 address_recorded "$win/hubdesk.ini" "$address" ||
      fail "$name: traywatch did not record $address (localAddress=$(ini_value "$win/hubdesk.ini" MAIN localAddress))"
  fi
  running_once "$name" "$hubdesk" || fail "$name: $(count_running "$name" "$hubdesk") hubdesk programs run"
  running_once "$name" "$traywatch" || fail "$name: $(count_running "$name" "$traywatch") traywatch programs run"

  # Before sign-on: one address request at speed 1, none at 3; no log-in, nothing fetched.
  local expected_before=$((speed < 3 ? 1 : 0))
  [ "$(count_requests "$start" /IPrequest.asp)" -eq "$expected_before" ] ||
    fail "$name: $(count_requests "$start" /IPrequest.asp) address requests before sign-on, expected $expected_before"
  ! has_request "$start" /login.asp || fail "$name: a log-in before sign-on"
  for file in engines.inf channels.inf logon.htm; do
    [ ! -e "$prog/$file" ] || fail "$name: $file is in the program folder before sign-on"
  done

  # Sign on as ann.
  sign_on "$DISPLAY"
  local pressed
  pressed=$(now_ms)

  # hubdesk logs in only on traywatch's code 1. traywatch sent its one code 1 of the start
  # before sign-on, while no main window was there to act on it; so a log-in now means the
  # main window's code 6 reached traywatch and traywatch answered.
  wait_until 15 has_request "$start" /login.asp || fail "$name: no log-in after sign-on"
  local waited=$(($(now_ms) - pressed))
  [ "$waited" -lt 4000 ] ||
    fail "$name: the log-in came ${waited} ms after sign-on: a send between hubdesk and traywatch timed out"
  wait_until 15 test -s "$prog/logon.htm" || fail "$name: no answer to the log-in in logon.htm"
  [ "$(head -n 1 "$prog/logon.htm" | tr -d '\r\n')" = success ] ||
    fail "$name: the log-in was answered '$(head -n 1 "$prog/logon.htm")'"
  catalogues_fetched() { [ -s "$prog/engines.inf" ] && [ -s "$prog/channels.inf" ]; }
  wait_until 15 catalogues_fetched || fail "$name: engines.inf and channels.inf were not fetched after the log-in"
  address_recorded "$win/hubdesk.ini" "$address" ||
    fail "$name: localAddress is '$(ini_value "$win/hubdesk.ini" MAIN localAddress)' after the log-in"

  # What crossed to the service, in order.
  local login_at
  login_at=$(request_index "$start" /login.asp 1)
  [ "$(count_requests "$start" /login.asp)" -eq 1 ] || fail "$name: $(count_requests "$start" /login.asp) log-ins"
  [ "$(request_index "$start" /images/orvik/engines.inf 1)" -gt "$login_at" ] &&
    [ "$(request_index "$start" /images/orvik/channels.inf 1)" -gt "$login_at" ] ||
    fail "$name: the catalogues were not fetched after the log-in: $(requests_since "$start" | tr '\n' ' ')"
  if [ "$speed" -lt 3 ]; then
    [ "$(count_requests "$start" /IPrequest.asp)" -eq 2 ] ||
      fail "$name: $(count_requests "$start" /IPrequest.asp) address requests, expected one before and one after sign-on"
    [ "$(request_index "$start" /IPrequest.asp 2)" -lt "$login_at" ] ||
      fail "$name: traywatch's second address check did not come before the log-in"
  else
    [ "$(count_requests "$start" /IPrequest.asp)" -eq 0 ] ||
      fail "$name: an address request reached the service at connection speed 3"
  fi
  say "$name: logged in ${waited} ms after sign-on; requests: $(requests_since "$start" | tr '\n' ' ')"

  # The side bar, logged in.
  wait_until 10 shown '^ORVIK' || fail "$name: no window titled ORVIK® after sign-on"
  if [ -n "$shots" ]; then
    mkdir -p "$shots"
    sleep 0.3 # let the side bar finish painting its new caption
    import -window "$(find_window '^ORVIK')" "$shots/logged-in-$name.png"
  fi

  running_once "$name" "$hubdesk" || fail "$name: $(count_running "$name" "$hubdesk") hubdesk programs run after the log-in"
  running_once "$name" "$traywatch" || fail "$name: $(count_running "$name" "$traywatch") traywatch programs run after the log-in"
  stop_host "$name"
}

run_case twfirst1 traywatch 1
run_case hdfirst1 hubdesk 1
run_case twfirst3 traywatch 3
run_case hdfirst3 hubdesk 3
[ -z "$shots" ] || say "screenshots in $shots"
say "passed"
