# shellcheck shell=bash disable=SC2154 # label, build and src are the sourcing test's
# Shared pieces of the whole-program tests on test hosts (scripts/hosts); sourced, not run.
# The test sets `label` (its name in messages), `build` and `src` before sourcing, then calls
#   hosts_require TOOL... -- PROGRAM...   skips (77) without root or a tool; fails without a program
#   hosts_start                           its work folder, and the clean-up of everything on exit
#   hosts_claim_network                   a network 10.78.N of its own: $net, $gateway
#   hosts_up NAME...                      test hosts: host_address, host_dir, host_ns by name
#   hosts_display VAR HOST                a virtual display reachable from HOST, its name in VAR
#   hosts_service USER...                 the stand-in service on the bridge, with accounts
# and the helpers below to install, sign on, and look at hosts, windows and files.
# Every program the test starts in the background goes into `pids`, so that it is ended.

# shellcheck source=desktop_lib.sh
. "$(dirname "${BASH_SOURCE[0]}")/desktop_lib.sh"

bin=$build/bin
hosts=$src/scripts/hosts
work=""
pids=()
net=""
gateway=""
claim=""
service=""
# The password of every account the tests make.
password=Sesame42
declare -A host_address host_dir host_ns

fail() {
  echo "$label: FAILED: $*" >&2
  [ -n "$work" ] || exit 1
  local f
  for f in "$work"/*.log; do
    [ -s "$f" ] && { echo "--- $(basename "$f")" >&2; tail -n 30 "$f" >&2; }
  done
  exit 1
}

hosts_require() {
  [ "$(id -u)" -eq 0 ] || { say "skipped: test hosts need root"; exit 77; }
  while [ $# -gt 0 ] && [ "$1" != -- ]; do
    command -v "$1" >/dev/null 2>&1 || { say "skipped: $1 is not installed"; exit 77; }
    shift
  done
  [ $# -eq 0 ] || shift
  local program
  for program in "$@"; do
    [ -x "$bin/$program" ] || fail "no $bin/$program: build it first"
  done
}

hosts_cleanup() {
  # The hosts first: that ends every program on them, whoever started it.
  [ -z "$net" ] || "$hosts" down --net "$net" --base "$work/hosts" >/dev/null 2>&1 || true
  stop_pids
  [ -z "$claim" ] || rm -rf "$claim"
  [ -z "$work" ] || rm -rf "$work"
}

hosts_start() {
  work=$(mktemp -d)
  chmod 755 "$work"
  trap hosts_cleanup EXIT
  trap 'exit 130' INT TERM
}


# A network of our own, claimed atomically in a folder that every test on hosts shares, so
# tests running side by side never share one.
hosts_claim_network() {
  local claims=/run/orvik-test-nets n candidate owner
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
  # Hosts that a killed run left on this network go first.
  "$hosts" down --net "$net" >/dev/null 2>&1 || true
}

hosts_up() {
  local name address dir
  "$hosts" up --net "$net" --base "$work/hosts" "$@" >"$work/hosts.out" 2>"$work/hosts.log" ||
    fail "hosts up: $(cat "$work/hosts.log")"
  while read -r name address dir; do
    host_address[$name]=$address
    host_dir[$name]=$dir
    # The host's network namespace, to find the programs that run there.
    host_ns[$name]=$("$hosts" exec --net "$net" "$name" -- readlink /proc/self/ns/net)
  done <"$work/hosts.out"
  for name in "$@"; do
    [ -n "${host_address[$name]:-}" ] && [ -n "${host_ns[$name]:-}" ] || fail "host $name was not made"
  done
}

# Runs a command on a host (in the background or not, as the caller does).
on_host() {
  local name=$1
  shift
  "$hosts" exec --net "$net" "$name" -- "$@"
}

# A virtual display of the test's own, reached from the host through its socket file.
hosts_display() {
  local -n display_out=$1
  local host=$2
  own_display display_out 1024x768x24 "$work/xvfb.${#pids[@]}.log"
  display_reached_from "$display_out" on_host "$host" ||
    fail "the display $display_out cannot be reached from the test host $host"
}

# The stand-in service on the bridge, with an account for each user.
hosts_service() {
  local user
  for user in "$@"; do
    "$bin/orvik-service" accounts --data "$work/service" add "$user" "$password" >/dev/null ||
      fail "could not make the account $user"
  done
  "$bin/orvik-service" --listen "$gateway:0" --data "$work/service" --content "$src/assets/content" \
    --verbose >"$work/service.out" 2>"$work/service.log" &
  pids+=($!)
  wait_until 10 grep -q "listening on $gateway:" "$work/service.out" || fail "the service did not start"
  service=$(sed -n "s/^orvik-service: listening on \($gateway:[0-9]*\)$/\1/p" "$work/service.out")
}

# --- installing and signing on ---

host_program() { echo "${host_dir[$1]}/program"; }
host_windows() { echo "${host_dir[$1]}/windows"; }
# The per-user folder, where the user's profile and contact files are.
user_folder() { echo "${host_dir[$1]}/windows/my friends/$2"; }

# The suite installed on the host, with USER as the last user: a profile without a saved
# password, and the lines of hubdesk.ini [Main] given after it (KEY=VALUE), set before the
# install so that the installer keeps them.
install_user() {
  local name=$1 user=$2 line
  shift 2
  local prog win
  prog=$(host_program "$name")
  win=$(host_windows "$name")
  mkdir -p "$(user_folder "$name" "$user")"
  {
    printf '[Main]\r\nuserLoginName=%s\r\n' "$user"
    for line in "$@"; do printf '%s\r\n' "$line"; done
  } >"$win/hubdesk.ini"
  printf '[user]\r\npassword=\r\nSave=0\r\n' >"$(user_folder "$name" "$user")/user.dat"
  "$src/scripts/install-suite" --program "$prog" --windows "$win" --service "$service" \
    --build "$build" >"$work/install-$name.log" 2>&1 || fail "install-suite: $(cat "$work/install-$name.log")"
}

# Types TEXT into the window titled TITLE (a pattern) on DISPLAY and presses Enter.
type_into() {
  local display=$1 title=$2 text=$3 window
  window=$(DISPLAY=$display find_window "$title")
  [ -n "$window" ] || fail "no window $title on $display"
  DISPLAY=$display xdotool windowfocus --sync "$window"
  DISPLAY=$display xdotool type --delay 20 "$text"
  DISPLAY=$display xdotool key Return
}
# Types the password into the host's sign-on window on DISPLAY and presses Enter.
sign_on() { type_into "$1" '^Sign On$' "$password"; }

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
not_running() { [ "$(count_running "$1" "$2")" -eq 0 ]; }
# Ends every program on the host.
stop_host() {
  local name=$1
  # shellcheck disable=SC2046 # one pid a word
  kill $(host_pids "$name") 2>/dev/null || true
  # shellcheck disable=SC2046
  wait_until 5 test -z "$(host_pids "$name")" || kill -9 $(host_pids "$name") 2>/dev/null || true
}

address_recorded() { [ "$(ini_value "$1" MAIN localAddress)" = "$2" ]; }


# The paths the service answered since line FROM of its log, one a line.
requests_since() { tail -n "+$(($1 + 1))" "$work/service.log" | awk '$1 == "orvik-service:" {print $4}'; }
count_requests() { requests_since "$1" | grep -c -x "$2" || true; }
has_request() { requests_since "$1" | grep -q -x "$2"; }
# The line number of the Nth request for PATH since FROM (0 when there is none).
request_index() {
  requests_since "$1" | awk -v p="$2" -v n="$3" '$0 == p && ++seen == n {print NR; found = 1; exit}
    END { if (!found) print 0 }'
}
