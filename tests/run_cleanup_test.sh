#!/usr/bin/env bash
# The run command ends only what it started: a second run, whose hubdesk hands over to the
# first run's and ends, leaves the first run's tray agent running; the first run, once its
# hubdesk ends, ends its own agent. scripts/run is copied beside stand-ins for the set-up, the
# build, the install and the programs, so nothing is built, installed or shown: the stand-in
# hubdesk starts its agent in a session of its own, as the real one does, and a second start
# of it ends at once, as a hand-over does.
#
#   run_cleanup_test.sh SOURCE_DIR
set -euo pipefail
label="run clean-up"
src=$1
# shellcheck source=desktop_lib.sh
. "$src/tests/desktop_lib.sh"
fail() { echo "$label: FAILED: $*" >&2; exit 1; }

work=$(mktemp -d)
runs=()
cleanup() {
  local file pid
  for file in "$work"/suite/program/*.pid; do
    if [ -s "$file" ]; then kill -KILL "$(cat "$file")" 2>/dev/null || true; fi
  done
  for pid in "${runs[@]}"; do kill -KILL "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

repo=$work/repo
program=$work/suite/program
mkdir -p "$repo/scripts" "$program" "$work/bin" "$work/xdg"
cp "$src/scripts/run" "$repo/scripts/run"
for stub in setup install-suite; do
  printf '#!/bin/sh\nexit 0\n' >"$repo/scripts/$stub"
done
printf '#!/bin/sh\nexec sleep 300\n' >"$repo/scripts/chatserver"
printf '#!/bin/sh\nexit 0\n' >"$work/bin/cmake"
chmod +x "$repo/scripts/"* "$work/bin/cmake"

# The agent: a real program file under the agent's name (cat, waiting on a pipe that never
# ends), started without arguments, as hubdesk starts it.
cp "$(command -v cat)" "$program/traywatch"
mkfifo "$program/agent.fifo"
exec 9<>"$program/agent.fifo"
cat >"$program/hubdesk" <<'HUBDESK'
#!/bin/sh
dir=$(dirname "$0")
if mkdir "$dir/first" 2>/dev/null; then
  setsid "$dir/traywatch" <"$dir/agent.fifo" >/dev/null 2>&1 &
  echo $! >"$dir/agent.pid"
  echo $$ >"$dir/hubdesk.pid"
  exec sleep 300
fi
echo "handed over" >>"$dir/second-starts"
HUBDESK
chmod +x "$program/hubdesk"

agent_runs() { [ "$(readlink "/proc/$1/exe" 2>/dev/null)" = "$program/traywatch" ]; }
run() {
  env PATH="$work/bin:$PATH" DISPLAY=:99 XDG_RUNTIME_DIR="$work/xdg" BROWSER=true \
    ORVIK_SUITE_DIR="$work/suite" ORVIK_WINDOWS_DIR="$work/windows" ORVIK_DEMO_USER= \
    ORVIK_RUN_BUILD_DIR="$work/build" ORVIK_SERVICE=127.0.0.1:9 bash "$repo/scripts/run"
}

run >"$work/first.log" 2>&1 &
runs+=($!)
wait_until 20 test -s "$program/hubdesk.pid" || fail "the first run's hubdesk did not start: $(cat "$work/first.log")"
wait_until 20 test -s "$program/agent.pid" || fail "the first run's hubdesk started no agent"
agent=$(cat "$program/agent.pid")
wait_until 20 agent_runs "$agent" || fail "the first run's agent does not run"

run >"$work/second.log" 2>&1 || fail "the second run failed: $(cat "$work/second.log")"
[ "$(cat "$program/second-starts" 2>/dev/null)" = "handed over" ] || fail "the second run started no hubdesk"
agent_runs "$agent" || fail "the second run ended the first run's tray agent"
kill -0 "$(cat "$program/hubdesk.pid")" || fail "the second run ended the first run's hubdesk"

# The first run's hubdesk ends: the first run ends its own agent, then itself.
kill "$(cat "$program/hubdesk.pid")"
wait "${runs[0]}" || fail "the first run failed: $(cat "$work/first.log")"
! agent_runs "$agent" || fail "the first run left its own tray agent running"
echo "$label: passed"
