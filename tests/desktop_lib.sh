# shellcheck shell=bash disable=SC2154 # label is the sourcing test's
# Small helpers of the whole-program test scripts; sourced, not run. The test sets `label`
# (its name in messages) before using them.

say() { echo "$label: $*"; }

# Everything the test starts carries this mark in its environment, also what the programs start
# themselves and what detaches, so that stop_pids finds it all.
ORVIK_TEST_MARK="orvik-test-$$-$(date +%s%N)"
export ORVIK_TEST_MARK
test_processes=$(cd "$(dirname "${BASH_SOURCE[0]}")/../scripts" && pwd)/test-processes

# Ends every program the test started in the background (kept in `pids`), the last one first,
# then whatever else carries the test's mark or names its work folder on its command line (a
# server that clears its environment, as dovecot does, and what it started).
stop_pids() {
  local i marks=("ORVIK_TEST_MARK=$ORVIK_TEST_MARK")
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
    kill "${pids[$i]}" 2>/dev/null || true
    wait "${pids[$i]}" 2>/dev/null || true
  done
  [ -z "${work:-}" ] || marks+=(--path "$work")
  "$test_processes" "${marks[@]}" --kill >/dev/null || true
}

# hubdesk listens on the suite's fixed ports, so a test runs it in a network namespace of its
# own: sets `isolate` to the command prefix, or skips (77) where there is none.
isolate_network() {
  if [ "$(id -u)" -eq 0 ]; then
    isolate=(unshare -n)
  elif unshare -rn true 2>/dev/null; then
    isolate=(unshare -rn)
  else
    say "skipped: no network namespace for hubdesk's servers"
    exit 77
  fi
}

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

# A key of an ini file (sections and keys without regard to case).
ini_value() {
  tr -d '\r' <"$1" | awk -v s="[$2]" -v k="$3" '
    /^\[/ { inside = (tolower($0) == tolower(s)) }
    inside && tolower($0) ~ "^" tolower(k) "=" { sub(/^[^=]*=/, ""); print; exit }'
}

# Windows on the display named by DISPLAY.
find_window() { xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n 1; }
shown() { [ -n "$(find_window "$1")" ]; }
hidden() { [ -z "$(find_window "$1")" ]; }

# ann's program folder ($prog), Windows folder ($win) and user folder ($friends) under $work,
# with hubdesk and traywatch, the skin, servers.ini naming the stand-in service on
# 127.0.0.1:PORT, hubdesk.ini (plus EXTRA lines, "\r\n"-separated), an unsaved user.dat and her
# service account with the password pw.
#   lay_out_ann HUBDESK TRAYWATCH SERVICE SKINS PORT [EXTRA]
lay_out_ann() {
  hubdesk_file=$1 traywatch_file=$2 skins=$4 make_user_folders "$5"
  printf '%b' "${6:-}" >>"$win/hubdesk.ini"
  "$3" accounts --data "$work/data" add ann pw >/dev/null || fail "cannot make ann's account"
  export ORVIK_WINDOWS_DIR=$win ORVIK_RUNTIME_DIR=$work/runtime XDG_RUNTIME_DIR=$work/xdg
  export QT_QPA_PLATFORM=xcb
}

# Skips (77) unless every tool named is installed.
require_tools() {
  local tool
  for tool in "$@"; do
    command -v "$tool" >/dev/null 2>&1 || { say "skipped: $tool is not installed"; exit 77; }
  done
}

# A work folder for the test (`work`), removed at the end after every program in `pids` has
# ended; the file "stop" in it tells helpers started inside to end.
make_work() {
  work=$(mktemp -d)
  pids=()
  trap 'end_work' EXIT
  trap 'exit 130' INT TERM
}
end_work() {
  : >"$work/stop"
  stop_pids
  rm -rf "$work"
}

# A virtual display of WIDTH x HEIGHT without a window manager; exports DISPLAY. The test's own
# `fail` reports what went wrong.
start_display() {
  local width=$1 height=$2 seconds=${3:-20}
  own_display DISPLAY "${width}x${height}x24" "$work/xvfb.log" "$seconds" -wr
  export DISPLAY
}

# Bounds of finding a display of our own.
display_attempts=20
display_first=100
display_last=899

# own_display VAR GEOMETRY LOG [SECONDS [XVFB ARGUMENT...]]
# Starts Xvfb on a display that is the test's own and sets VAR to its name (":N"); the server
# goes into `pids`. The programs under test run in network namespaces of their own, where X is
# reached through the socket file /tmp/.X11-unix/XN alone, so that file must lead to this
# server. Xvfb -displayfd takes the first number whose abstract socket is free here, takes no
# lock file, and replaces the socket file of a server in another namespace (which can as well
# replace ours). So the number is chosen here, far above those, claimed by Xvfb's lock file,
# and the socket file is checked from a namespace without our abstract socket.
own_display() {
  local -n own_out=$1
  local geometry=$2 log=$3 seconds=${4:-20} attempt n pid
  shift 4 2>/dev/null || shift $#
  for ((attempt = 1; attempt <= display_attempts; attempt++)); do
    n=$(shuf -i "$display_first-$display_last" -n 1)
    [ ! -e "/tmp/.X$n-lock" ] && [ ! -e "/tmp/.X11-unix/X$n" ] &&
      ! grep -q " @/tmp/.X11-unix/X$n\$" /proc/net/unix || continue
    # Without -displayfd: with it Xvfb takes no lock file, even for a number given.
    Xvfb ":$n" -noreset -screen 0 "$geometry" -nolisten tcp "$@" 2>>"$log" &
    pid=$!
    display_up() { display_is_own "$pid" "$n" || ! kill -0 "$pid" 2>/dev/null; }
    wait_until "$seconds" display_up
    if kill -0 "$pid" 2>/dev/null && display_is_own "$pid" "$n"; then
      pids+=("$pid")
      own_out=:$n
      return 0
    fi
    echo "own_display: display :$n was not this test's own (attempt $attempt)" >>"$log"
    kill "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
  done
  fail "no virtual display of the test's own after $display_attempts attempts (see $(basename "$log"))"
}

# Whether the display N is served by the Xvfb PID through both its sockets: its listening
# sockets here are the server's, and a client in a network namespace of its own (where only
# the socket file leads to a server) reaches the same server.
display_is_own() {
  local pid=$1 n=$2 inodes name
  inodes=$(find "/proc/$pid/fd" -lname 'socket:*' -printf '%l\n' 2>/dev/null | tr -dc '0-9\n')
  [ -n "$inodes" ] || return 1
  for name in "/tmp/.X11-unix/X$n" "@/tmp/.X11-unix/X$n"; do
    awk -v name="$name" '$8 == name {print $7}' "/proc/$pid/net/unix" | grep -qxF -f <(echo "$inodes") ||
      return 1
  done
  [ -S "/tmp/.X11-unix/X$n" ] || return 1
  display_reached_from ":$n" "${display_namespace[@]}"
}

# How to run a client in a network namespace of its own, where there is one.
if [ "$(id -u)" -eq 0 ]; then
  display_namespace=(unshare -n)
elif unshare -rn true 2>/dev/null; then
  display_namespace=(unshare -rn)
else
  display_namespace=()
fi

# Whether a client started by COMMAND... (a prefix that runs it elsewhere, none for here)
# reaches the display that this shell reaches: it leaves a mark on the root window, and the
# mark is read back here.
display_reached_from() {
  local display=$1 token
  shift
  token=$$-$RANDOM$RANDOM
  "$@" env DISPLAY="$display" xprop -root -f ORVIK_DISPLAY_CHECK 8s -set ORVIK_DISPLAY_CHECK "$token" \
    >/dev/null 2>&1 || return 1
  [ "$(DISPLAY=$display xprop -root -notype ORVIK_DISPLAY_CHECK 2>/dev/null)" = "ORVIK_DISPLAY_CHECK = \"$token\"" ]
}

# The test's end when something went wrong: what, a screenshot "<shot_name or label>-failed.png"
# in the folder `shots` when one is given, and the last lines of the programs' logs.
fail() {
  echo "$label: FAILED: $*" >&2
  [ -z "${shots:-}" ] ||
    { mkdir -p "$shots" && import -window root "$shots/${shot_name:-$label}-failed.png" 2>/dev/null || true; }
  for log in hubdesk service inside; do
    [ -s "$work/$log.log" ] && { echo "--- $log.log" >&2; tail -n 20 "$work/$log.log" >&2; }
  done
  exit 1
}

# The folders of a signed-on user ann without a saved password: a program folder (`prog`) with
# hubdesk, traywatch (from `hubdesk_file`, `traywatch_file`) and the default skin (from
# `skins`), whose servers.ini names the stand-in service on 127.0.0.1:PORT; a Windows folder
# (`win`) with her folder (`friends`); private runtime folders, a data folder for the service
# and a bin folder in the work folder.
make_user_folders() {
  local port=$1
  prog=$work/program
  win=$work/windows
  friends="$win/my friends/ann"
  mkdir -p "$prog/skins" "$friends/messages" "$friends/tasks" "$friends/mail" "$work/runtime" "$work/xdg" \
    "$work/data" "$work/bin"
  chmod 700 "$work/runtime" "$work/xdg"
  cp "$hubdesk_file" "$prog/hubdesk"
  cp "$traywatch_file" "$prog/traywatch"
  cp -R "$skins/active" "$prog/skins/active"
  printf '[servers]\r\n0=127.0.0.1:%s\r\n[ContentHost]\r\n0=http://127.0.0.1:%s\r\n' "$port" "$port" \
    >"$prog/servers.ini"
  printf '[Main]\r\ninstall=%s\r\nVersion=1.0\r\nuserLoginName=ann\r\n' "$prog" >"$win/hubdesk.ini"
  printf '[user]\r\npassword=\r\nSave=0\r\n' >"$friends/user.dat"
}

# Signs on in the sign-on window with the password and waits for the main window (`main`).
sign_on() {
  local password=$1 seconds=${2:-20} signon
  wait_until "$seconds" shown '^Sign On$' || fail "no sign-on window"
  signon=$(find_window '^Sign On$')
  xdotool windowfocus --sync "$signon"
  xdotool type --delay 20 "$password"
  xdotool key Return
  wait_until "$seconds" shown '^ORVIK' || fail "no window titled ORVIK® after sign-on"
  main=$(find_window '^ORVIK')
}

# A test's failure with the last lines of hubdesk's, the service's and the namespace's logs in
# `work`, and a screenshot of the display as "$shots/<shot>-failed.png" when `shots` is set.
fail_with_logs() {
  local log
  echo "$label: FAILED: $*" >&2
  if [ -n "${shots:-}" ] && [ -n "${shot:-}" ]; then
    mkdir -p "$shots" && import -window root "$shots/$shot-failed.png" 2>/dev/null || true
  fi
  for log in hubdesk service inside; do
    [ -s "$work/$log.log" ] && { echo "--- $log.log" >&2; tail -n 20 "$work/$log.log" >&2; }
  done
  exit 1
}

# In a network namespace of its own (isolate_network): loopback up, the stand-in service on
# 127.0.0.1:PORT taking loopback callers for CALLER, and hubdesk; their output goes to
# $work/service.log and $work/hubdesk.log.
start_service_and_hubdesk() {
  local service=$1 port=$2 caller=$3
  cat >"$work/inside.sh" <<'INSIDE'
set -u
work=$1 service=$2 port=$3 hubdesk=$4 caller=$5
# Ended by the test: what runs here ends first.
trap 'kill $(jobs -p) 2>/dev/null; wait; exit 0' TERM
ip link set lo up
"$service" --listen "127.0.0.1:$port" --data "$work/data" --loopback-caller-address "$caller" --verbose \
  >>"$work/service.log" 2>&1 &
"$hubdesk" >>"$work/hubdesk.log" 2>&1 &
wait
INSIDE
  "${isolate[@]}" bash "$work/inside.sh" "$work" "$service" "$port" "$prog/hubdesk" "$caller" \
    >"$work/inside.log" 2>&1 &
  pids+=($!)
}
