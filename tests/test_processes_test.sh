#!/usr/bin/env bash
# The check for what the tests left running (scripts/test-processes) finds a test's processes
# however they were started, and nothing else:
#   - by the environment mark, a program that went to a session of its own;
#   - by the run's session, a server that cleared its environment (as dovecot does);
#   - by the work folder on its command line, a server in a session of its own without the
#     mark, with the child it started;
#   - never a process without any of these, nor the check's own caller;
# and --kill ends exactly those found.
#
#   test_processes_test.sh SOURCE_DIR
set -euo pipefail
label="test processes"
src=$1
check=$src/scripts/test-processes
# shellcheck source=desktop_lib.sh
. "$src/tests/desktop_lib.sh"
fail() { echo "$label: FAILED: $*" >&2; exit 1; }

work=$(mktemp -d)
other=$(mktemp -d)
started=()
cleanup() {
  local pid
  for pid in "${started[@]}"; do kill -KILL "$pid" 2>/dev/null || true; done
  rm -rf "$work" "$other"
}
trap cleanup EXIT

mark="ORVIK_CHECK_MARK=$$-$RANDOM"
# Starts COMMAND... in the background, which writes its pid to FILE and then runs on as
# "sleep"; sets `pid`.
start() {
  local file=$1
  shift
  "$@" &
  disown
  wait_until 20 test -s "$file" || fail "no pid in $file"
  pid=$(cat "$file")
  started+=("$pid")
}
running_sleep() { [ "$(tr '\0' ' ' <"/proc/$1/cmdline" 2>/dev/null)" = "sleep $2 " ]; }

# A program with the mark that detached into a session of its own.
start "$work/marked.pid" env "$mark" setsid sh -c 'echo $$ >"$0"; exec sleep 300' "$work/marked.pid"
marked=$pid
wait_until 20 running_sleep "$marked" 300 || fail "the marked program did not start"

# A run's session, in which a server clears its environment.
start "$work/session.pid" setsid sh -c 'echo $$ >"$0"; env -i sleep 300 & echo $! >"$0.server"; wait' \
  "$work/session.pid"
session=$pid
wait_until 20 test -s "$work/session.pid.server" || fail "the server of the session did not start"
cleared=$(cat "$work/session.pid.server")
started+=("$cleared")

# A server in a session of its own without the mark, whose configuration is in the work
# folder, and its child.
start "$work/server.pid" env -i setsid sh -c 'echo $$ >"$1.pid"; sleep 300 & echo $! >"$1.child"; wait' \
  sh "$work/server"
server=$pid
wait_until 20 test -s "$work/server.child" || fail "the server's child did not start"
child=$(cat "$work/server.child")
started+=("$child")

# Something else on the machine.
start "$other/stranger.pid" env -i setsid sh -c 'echo $$ >"$0"; exec sleep 301' "$other/stranger.pid"
stranger=$pid
wait_until 20 running_sleep "$stranger" 301 || fail "the stranger did not start"

# The pids the check lists for MARKS..., sorted, on one line.
listed() {
  local status=0 out
  out=$("$check" "$@") || status=$?
  [ "$status" -le 1 ] || fail "the check failed ($status) for $*"
  awk '{print $1}' <<<"$out" | sort -n | tr '\n' ' ' | sed 's/ $//'
}
sorted() { printf '%s\n' "$@" | sort -n | tr '\n' ' ' | sed 's/ $//'; }

cases=(
  "$mark|$marked"
  "--session $session|$(sorted "$session" "$cleared")"
  "--path $work/server|$(sorted "$server" "$child")"
  "--path $work|$(sorted "$server" "$child" "$session" "$cleared")"
  "ORVIK_CHECK_MARK=nothing|"
)
for case in "${cases[@]}"; do
  IFS='|' read -r marks expected <<<"$case"
  # shellcheck disable=SC2086 # the marks are words
  got=$(listed $marks)
  [ "$got" = "$expected" ] || fail "for $marks: listed '$got', expected '$expected'"
done
say "each mark finds its processes and their children, and nothing else"

# A caller whose command line mentions the folder is not counted.
got=$(sh -c '"$0" --path "$1" | awk "{print \$1}" | sort -n | tr "\n" " "' "$check" "$work/server")
[ "$got" = "$(sorted "$server" "$child") " ] || fail "with a caller naming the folder: listed '$got'"
say "the check's caller is not counted"

status=0
"$check" "$mark" --session "$session" --path "$work" --kill >/dev/null || status=$?
[ "$status" = 1 ] || fail "--kill with processes found exited $status"
for pid in "$marked" "$session" "$cleared" "$server" "$child"; do
  ended() { [ ! -e "/proc/$1" ] || [ "$(awk '{print $3}' "/proc/$1/stat" 2>/dev/null)" = Z ]; }
  wait_until 10 ended "$pid" || fail "process $pid was not ended"
done
kill -0 "$stranger" 2>/dev/null || fail "the stranger was ended"
status=0
left=$("$check" "$mark" --session "$session" --path "$work") || status=$?
[ "$status" = 0 ] || fail "after --kill the check still finds: $left"
say "--kill ends what it found and nothing else"
say "passed"
