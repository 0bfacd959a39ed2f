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

build=$1
src=$2
shots=${3:-}
bin=$build/bin
hosts=$src/scripts/hosts
work=""

say() { echo "signon-login: $*"; }
fail() {
  echo "signon-login: FAILED: $*" >&2
  [ -n "$work" ] || exit 1
  for f in "$work"/*.log; do
    [ -s "$f" ] && { echo "--- $(basename "$f")" >&2; tail -n 30 "$f" >&2; }
  done
  exit 1
}

[ "$(id -u)" -eq 0 ] || { say "skipped: test hosts need root"; exit 77; }
for tool in Xvfb xdotool xwininfo import ip unshare; do
  command -v "$tool" >/dev/null 2>&1 || { say "skipped: $tool is not installed"; exit 77; }
done
for program in hubdesk traywatch orvik-service; do
  [ -x "$bin/$program" ] || fail "no $bin/$program: build it first"
done

work=$(mktemp -d)
chmod 755 "$work"
pids=()
net=""
claim=""
cleanup() {
  local i
  # The hosts first: that ends every program on them, whoever started it.
  [ -z "$net" ] || "$hosts" down --net "$net" --base "$work/hosts" >/dev/null 2>&1 || true
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
    kill "${pids[$i]}" 2>/dev/null || true
    wait "${pids[$i]}" 2>/dev/null || true
  done
  [ -z "$claim" ] || rm -rf "$claim"
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# Waits until the command succeeds, for at most SECONDS.
wait_until() {
  local seconds=$1 deadline
  shift
  deadline=$(($(date +%s%N) + seconds * 1000000000))
  until "$@" >/dev/null 2>&1; do
    [ "$(date +%s%N)" -lt "$deadline" ] || return 1
    sleep 0.05
  done
}
now_ms() { echo $(($(date +%s%N) / 1000000)); }

# --- a network of our own: claimed atomically, so parallel runs never share one ---
claims=/run/orvik-signon-login-nets
mkdir -p "$claims"
for n in $(shuf -i 1-250); do
  candidate=$claims/10.78.$n
  if ! mkdir "$candidate" 2>/dev/null; then
    # The claim of a run that was killed before it could clean up is taken back; the rename
    # lets only one run take it.
    owner=$(cat "$candidate/pid" 2>/dev/null || true)
    if [ -n "$owner" ] && ! kill -0 "$owner" 2>/dev/null &&
       mv "$candidate" "$claims/.stale-$$" 2>/dev/null; then
      rm -rf "$claims/.stale-$$"
      mkdir "$candidate" 2>/dev/null || continue
    else
      continue
    fi
  fi
  echo $$ >"$candidate/pid"
  claim=$candidate
  net=10.78.$n
  break
done
[ -n "$net" ] || fail "no free network 10.78.1-250"
gateway=$net.1

# --- the test hosts: one per case, so no case sees another's files or windows ---
cases=(twfirst1 hdfirst1 twfirst3 hdfirst3)
"$hosts" up --net "$net" --base "$work/hosts" "${cases[@]}" >"$work/hosts.out" 2>"$work/hosts.log" ||
  fail "hosts up: $(cat "$work/hosts.log")"
declare -A host_address host_dir host_ns
while read -r name address dir; do
  host_address[$name]=$address
  host_dir[$name]=$dir
  # The host's network namespace, to find the programs that run there.
  host_ns[$name]=$("$hosts" exec --net "$net" "$name" -- readlink /proc/self/ns/net)
done <"$work/hosts.out"
for name in "${cases[@]}"; do
  [ -n "${host_address[$name]:-}" ] && [ -n "${host_ns[$name]:-}" ] || fail "host $name was not made"
done
say "network $net, hosts ${cases[*]}"

# --- the virtual display, reached from the hosts through its socket file ---
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
pids+=($!)
wait_until 10 test -s "$work/display" || fail "the virtual display did not start"
DISPLAY=:$(tr -d '\n' <"$work/display")
export DISPLAY
wait_until 10 xwininfo -root || fail "the virtual display does not answer"
# A host has its own abstract sockets, so X must be reachable through /tmp/.X11-unix.
"$hosts" exec --net "$net" "${cases[0]}" -- env DISPLAY="$DISPLAY" xwininfo -root >/dev/null 2>&1 ||
  fail "the display $DISPLAY cannot be reached from a test host"

# --- the stand-in service on the bridge, with an account ---
password=Sesame42
"$bin/orvik-service" accounts --data "$work/service" add ann "$password" >/dev/null ||
  fail "could not make the account"
"$bin/orvik-service" --listen "$gateway:0" --data "$work/service" --content "$src/assets/content" \
  --verbose >"$work/service.out" 2>"$work/service.log" &
pids+=($!)
service_listening() { grep -q "listening on $gateway:" "$work/service.out"; }
wait_until 10 service_listening || fail "the service did not start"
service=$(sed -n "s/^orvik-service: listening on \($gateway:[0-9]*\)$/\1/p" "$work/service.out")
say "service on $service"

# --- looking at a host ---
# The pids of processes on the host whose program is FILE (any program without FILE).
host_pids() {
  local name=$1 file=${2:-} p
  for p in /proc/[0-9]*; do
    [ "$(readlink "$p/ns/net" 2>/dev/null)" = "${host_ns[$name]}" ] || continue
    [ -z "$file" ] || [ "$(readlink "$p/exe" 2>/dev/null)" = "$file" ] || continue
    echo "${p#/proc/}"
  done
}
count_running() { host_pids "$1" "$2" | wc -l; }
running_once() { [ "$(count_running "$1" "$2")" -eq 1 ]; }
# Ends every program on the host.
stop_host() {
  local name=$1
  # shellcheck disable=SC2046 # one pid a word
  kill $(host_pids "$name") 2>/dev/null || true
  # shellcheck disable=SC2046
  wait_until 5 test -z "$(host_pids "$name")" || kill -9 $(host_pids "$name") 2>/dev/null || true
}
# A key of an ini file (sections and keys without regard to case).
ini_value() {
  tr -d '\r' <"$1" | awk -v s="[$2]" -v k="$3" '
    /^\[/ { inside = (tolower($0) == tolower(s)) }
    inside && tolower($0) ~ "^" tolower(k) "=" { sub(/^[^=]*=/, ""); print; exit }'
}
address_recorded() { [ "$(ini_value "$1" MAIN localAddress)" = "$2" ]; }
find_window() { xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n 1; }
shown() { [ -n "$(find_window "$1")" ]; }
# The paths the service answered since line FROM of its log, one a line.
requests_since() { tail -n "+$(($1 + 1))" "$work/service.log" | awk '$1 == "orvik-service:" {print $4}'; }
count_requests() { requests_since "$1" | grep -c -x "$2" || true; }
has_request() { requests_since "$1" | grep -q -x "$2"; }
# The line number of the Nth request for PATH since FROM (0 when there is none).
request_index() {
  requests_since "$1" | awk -v p="$2" -v n="$3" '$0 == p && ++seen == n {print NR; found = 1; exit}
    END { if (!found) print 0 }'
}

# --- one case: a start order and a connection speed on a host of its own ---
run_case() {
  local name=$1 order=$2 speed=$3
  local address=${host_address[$name]} dir=${host_dir[$name]}
  local prog=$dir/program win=$dir/windows
  local hubdesk=$prog/hubdesk traywatch=$prog/traywatch
  say "--- $name: $order first, connection speed $speed, host address $address"

  # The install, the user "ann" as the last user, with a profile and no saved password.
  mkdir -p "$win/my friends/ann"
  printf '[Main]\r\nuserLoginName=ann\r\n' >"$win/hubdesk.ini"
  printf '[user]\r\npassword=\r\nSave=0\r\n' >"$win/my friends/ann/user.dat"
  "$src/scripts/install-suite" --program "$prog" --windows "$win" --service "$service" \
    --build "$build" >"$work/install-$name.log" 2>&1 || fail "install-suite: $(cat "$work/install-$name.log")"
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
  local signon
  signon=$(find_window '^Sign On$')
  xdotool windowfocus --sync "$signon"
  xdotool type --delay 10 "$password"
  xdotool key Return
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
