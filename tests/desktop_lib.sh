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
# then whatever else carries the test's mark.
stop_pids() {
  local i
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
    kill "${pids[$i]}" 2>/dev/null || true
    wait "${pids[$i]}" 2>/dev/null || true
  done
  "$test_processes" "ORVIK_TEST_MARK=$ORVIK_TEST_MARK" --kill >/dev/null || true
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
