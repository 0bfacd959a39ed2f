#!/usr/bin/env bash
# newver with the real programs on a virtual desktop (Xvfb): ann signs on in hubdesk, which
# starts traywatch and logs in at the stand-in service. newver then closes both, fetches the
# manifest and installer from the service and runs the signed installer, which installs the
# suite again and writes the new [Main] Version. Tampered, foreign and unsigned installers are
# refused with a box, nothing runs, and hubdesk starts normally afterwards. newver without a
# parameter closes nothing; Cancel during a download runs nothing.
#
#   update_desktop_test.sh SOURCE BUILD
#
# Needs root (the programs share a network namespace that newver joins). Exits 77 (skipped)
# when a tool it needs is missing.
set -euo pipefail
label="update"
# shellcheck source=../../../tests/desktop_lib.sh
. "$1/tests/desktop_lib.sh"
source_dir=$1
build=$2

fail() {
  echo "update: FAILED: $*" >&2
  for log in hubdesk newver service inside; do
    [ -s "$work/$log.log" ] && { echo "--- $log.log" >&2; tail -n 20 "$work/$log.log" >&2; }
  done
  exit 1
}

require_tools Xvfb xdotool xwininfo unshare nsenter ip timeout python3
[ "$(id -u)" -eq 0 ] || { say "skipped: joining the programs' network namespace needs root"; exit 77; }
[ -f "$build/update-content/update/update.exe" ] || fail "no signed update installer in the build"
make_work

prog=$work/program
win=$work/windows
content=$work/content
port=18524
mkdir -p "$win/my friends/ann" "$work/runtime" "$work/xdg" "$work/data" "$work/tmp"
chmod 700 "$work/runtime" "$work/xdg"
"$source_dir/scripts/install-suite" --program "$prog" --windows "$win" --service "127.0.0.1:$port" \
  --build "$build" --version 1.0 >/dev/null || fail "cannot install the suite"
printf '[user]\r\npassword=\r\nSave=0\r\n' >"$win/my friends/ann/user.dat"
sed -i 's/^\[Main\]\r$/[Main]\r\nuserLoginName=ann\r/' "$win/hubdesk.ini"
"$build/bin/orvik-service" accounts --data "$work/data" add ann pw >/dev/null || fail "cannot make ann's account"

# --- the installers: the build's own, and three that must never run ---
cp -R "$source_dir/assets/content" "$content"
good=$build/update-content/update/update.exe
cp "$good" "$content/update/good.exe"
cp "$good" "$content/update/tampered.exe"
printf 'X' | dd of="$content/update/tampered.exe" bs=1 seek=200 conv=notrunc status=none
head -c -112 "$good" >"$content/update/unsigned.exe"
"$build/bin/orvik-sign" keygen "$work/foreign"
"$build/bin/orvik-sign" sign "$work/foreign.sec" "$content/update/unsigned.exe" "$content/update/foreign.exe"
for name in good tampered unsigned foreign; do
  printf '<update>\r\n<platform name="win32">\r\n<url>http://{{host}}/update/%s.exe</url>\r\n<size>{{size:update/%s.exe}}</size>\r\n</platform>\r\n</update>\r\n' \
    "$name" "$name" >"$content/update/$name.xml"
done

export ORVIK_WINDOWS_DIR=$win ORVIK_RUNTIME_DIR=$work/runtime XDG_RUNTIME_DIR=$work/xdg TMPDIR=$work/tmp
export QT_QPA_PLATFORM=xcb
start_display 1024 768

# --- the namespace: loopback, the service, and a server that answers slowly (announcing a
# manifest under the manifest bound, so the download starts and then waits) ---
cat >"$work/inside.sh" <<'INSIDE'
set -u
work=$1 service=$2 port=$3 content=$4
ip link set lo up
"$service" --listen "127.0.0.1:$port" --data "$work/data" --content "$content" --loopback-caller-address 10.77.0.1 \
  --verbose >>"$work/service.log" 2>&1 &
python3 - "$work" <<'SLOW' &
import os, socket, sys, time
s = socket.socket(); s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
s.bind(("127.0.0.1", 18525)); s.listen(4); s.settimeout(0.2)
held = []
while not os.path.exists(os.path.join(sys.argv[1], "stop")):
    try:
        c, _ = s.accept()
    except socket.timeout:
        continue
    c.recv(4096)
    c.sendall(b"HTTP/1.1 200 OK\r\nContent-Length: 60000\r\n\r\n" + b"<" * 3000)
    held.append(c)
SLOW
while [ ! -e "$work/stop" ]; do sleep 0.2; done
INSIDE
unshare -n bash "$work/inside.sh" "$work" "$build/bin/orvik-service" "$port" "$content" >"$work/inside.log" 2>&1 &
inside=$!
pids+=($inside)
wait_until 10 nsenter -t "$inside" -n bash -c "exec 3<>/dev/tcp/127.0.0.1/$port" || fail "the service did not start"
inns() { nsenter -t "$inside" -n -- "$@"; }

running() { pgrep -f "^$prog/$1" >/dev/null; }
start_signed_on() {
  inns "$prog/hubdesk" >>"$work/hubdesk.log" 2>&1 &
  sign_on pw
  wait_until 20 running traywatch || fail "hubdesk did not start traywatch"
  wait_until 20 test -s "$prog/logon.htm" || fail "no log-in at the service"
}
version() { ini_value "$win/hubdesk.ini" Main Version; }
version_is() { [ "$(version)" = "$1" ]; }
# Presses OK in newver's box and waits for newver to end.
answer_box() {
  wait_until 30 shown '^Orvik Update$' || fail "no box from newver ($1)"
  local box
  box=$(find_window '^Orvik Update$')
  xdotool windowfocus --sync "$box"
  xdotool key Return
  wait_until 20 bash -c "! pgrep -f '^$prog/newver' >/dev/null" || fail "newver did not end after its box ($1)"
}

# --- no parameter: nothing is closed ---
start_signed_on
inns "$prog/newver" >>"$work/newver.log" 2>&1 || fail "newver without a parameter failed"
sleep 1
running hubdesk || fail "newver without a parameter closed hubdesk"
running traywatch || fail "newver without a parameter closed traywatch"
say "no parameter: hubdesk and traywatch keep running"

# --- installers that fail the check: refused, nothing runs, hubdesk starts again ---
for name in tampered foreign unsigned; do
  running hubdesk || start_signed_on
  inns "$prog/newver" "http://127.0.0.1:$port/update/$name.xml" >>"$work/newver.log" 2>&1 &
  answer_box "$name"
  running hubdesk && fail "hubdesk still runs after newver closed it ($name)"
  [ "$(version)" = 1.0 ] || fail "the $name installer changed the version to $(version)"
  [ -z "$(find "$work/tmp" -name installer)" ] || fail "an installer was left behind ($name)"
  say "$name installer refused; starting hubdesk again"
  start_signed_on
done

# --- Cancel during the manifest download runs nothing ---
inns "$prog/newver" "http://127.0.0.1:18525/update.xml" >>"$work/newver.log" 2>&1 &
newver_pid=$!
wait_until 30 shown '% of update.xml Copied' || fail "no progress from the slow download"
updater=$(find_window 'Copied')
eval "$(xdotool getwindowgeometry --shell "$updater")"
xdotool mousemove --sync $((X + 280 + 40)) $((Y + 215 + 12)) click 1
wait_until 20 bash -c "! kill -0 $newver_pid 2>/dev/null" || fail "Cancel did not end newver"
[ "$(version)" = 1.0 ] || fail "Cancel changed the version"
say "Cancel ended newver; nothing ran"

# --- the signed installer runs and the version changes ---
running hubdesk || start_signed_on
running traywatch || fail "traywatch is not running before the update"
inns "$prog/newver" "http://127.0.0.1:$port/update/good.xml" >>"$work/newver.log" 2>&1 &
wait_until 60 version_is 1.1 || fail "the update did not change [Main] Version (still $(version))"
running hubdesk && fail "hubdesk still runs after the update"
running traywatch && fail "traywatch still runs after the update"
wait_until 30 bash -c "[ -z \"\$(find '$work/tmp' -name 'newver-*')\" ]" || fail "the installer's folder was left behind"
say "signed installer ran: [Main] Version 1.0 -> 1.1"
say "PASSED"
