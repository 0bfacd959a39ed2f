# shellcheck shell=bash disable=SC2154 # label is the sourcing test's
# Small helpers of the whole-program test scripts; sourced, not run. The test sets `label`
# (its name in messages) before using them.

say() { echo "$label: $*"; }

# Ends every program the test started in the background (kept in `pids`), the last one first.
stop_pids() {
  local i
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
    kill "${pids[$i]}" 2>/dev/null || true
    wait "${pids[$i]}" 2>/dev/null || true
  done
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

# Skips the test (77) unless every tool named is installed.
require_tools() {
  local tool
  for tool in "$@"; do
    command -v "$tool" >/dev/null 2>&1 || { say "skipped: $tool is not installed"; exit 77; }
  done
}

# Starts a virtual display of SIZE (WIDTHxHEIGHT) with a white desktop, its log in
# $work/xvfb.log, adds it to `pids` and exports DISPLAY. Fails the test (the sourcing test's
# `fail`) when the display does not answer within SECONDS (default 10).
start_display() {
  local size=$1 seconds=${2:-10}
  Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp -wr 3>"$work/display" 2>"$work/xvfb.log" &
  pids+=($!)
  wait_until "$seconds" test -s "$work/display" || fail "the virtual display did not start"
  DISPLAY=:$(tr -d '\n' <"$work/display")
  export DISPLAY
  wait_until "$seconds" xwininfo -root || fail "the virtual display does not answer"
}

# Makes the test's work folder `work` and the list `pids`; when the test ends, the programs in
# `pids` end and the folder goes.
make_work() {
  work=$(mktemp -d)
  pids=()
  trap 'stop_pids; rm -rf "$work"' EXIT
}
