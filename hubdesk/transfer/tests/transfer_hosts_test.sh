#!/usr/bin/env bash
# File transfer between buddies across test hosts with the real programs: ann and bob list each
# other, each on a host and a display of their own (network 10.77.20), signed on against the
# stand-in service; carol is a third host with no programs. ann offers files with her scripted
# plug-in's "sendfile"; bob's scripted plug-in listens. What crosses the peer link is recorded
# on bob's link (peerwire.py).
#   - bob rejects in the request dialog: ann gets the rejection box, no "startsendfile", and
#     bob's Desktop folder (recorded, but made by nobody, nor the folder above it) is not made;
#   - bob accepts with a click, a path holding a comma: 0xFB requesttosendfile,ann,"PATH","SIZE"
#     and 0xFB startsendfile,bob,PATH,"PORT" on the wire, the file byte-identical in bob's
#     <Desktop>/Orvik® Files/ann/, every level of it made by bob's client, "<message.filereceived>"
#     with that path at bob's plug-in,
#     both windows closed, ann's channel label "FILE TRANSFER COMPLETED." (read through the
#     accessibility bus);
#   - with AutoAns=1 and bob's packets to ann held back, carol calls bob's announced port first: she is
#     closed at once and ann's file still arrives intact;
#   - ann offers from the buddy menu's "&Send File" and its file dialog: the file arrives whole;
#   - Cancel mid-transfer on bob's side, then on ann's (her link rate-limited): both windows
#     close, bob keeps only the ".part", his plug-in hears nothing; ann's own Cancel shows
#     "CANCELLED" on her channel label;
#   - bob away: ann's offer shows the away box and sends no line.
#
#   transfer_hosts_test.sh BUILD_DIR SOURCE_DIR [SCREENSHOT_FOLDER]
#
# Exits 77 (skipped) without root (network namespaces) or without a tool it needs.
set -euo pipefail

label=transfer
build=$1
src=$2
shots=${3:-}
# shellcheck source=../../../tests/hosts_lib.sh
. "$src/tests/hosts_lib.sh"
# shellcheck source=../../../tests/buddy_hosts_lib.sh
. "$src/tests/buddy_hosts_lib.sh"
# shellcheck source=../../../tests/plugin_hosts_lib.sh
. "$src/tests/plugin_hosts_lib.sh"
# shellcheck source=transfer_hosts_lib.sh
. "$src/hubdesk/transfer/tests/transfer_hosts_lib.sh"
# The system interpreter: a version-manager shim can take seconds to start on a busy machine.
python=$( [ -x /usr/bin/python3 ] && echo /usr/bin/python3 || command -v python3)

hosts_require Xvfb xdotool xwininfo import convert ip tc ss cmp iconv python3 dbus-daemon gdbus -- hubdesk traywatch orvik-service
a11y_launcher=/usr/libexec/at-spi-bus-launcher
[ -x "$a11y_launcher" ] || { say "skipped: at-spi2-core is not installed"; exit 77; }
"$python" -c 'import dbus' 2>/dev/null || { say "skipped: python3-dbus is not installed"; exit 77; }
hosts_start
# This test's own network.
net=10.77.20
gateway=$net.1
"$hosts" down --net "$net" >/dev/null 2>&1 || true
hosts_up ann bob carol
ann_display="" bob_display=""
hosts_display ann_display ann
hosts_display bob_display bob
hosts_service ann bob
say "network $net, service on $service"
[ -z "$shots" ] || { mkdir -p "$shots"; rm -f "$shots"/*.png; }
box_log=$work/boxes

shot() {
  [ -z "$shots" ] && return 0
  DISPLAY=$1 import -window root "$shots/$2.png" 2>/dev/null || true
}
failed() {
  shot "$ann_display" "$1-ann-failed"
  shot "$bob_display" "$1-bob-failed"
  shift
  fail "$@"
}

# --- what a user sees ---

boxes_of() { cat "$box_log-$1" 2>/dev/null || true; }
has_box() { boxes_of "$1" | grep -q -F -- "$2"; }
# Clicks a button of the window titled TITLE (a pattern) at X,Y within it.
click_in() {
  local display=$1 title=$2 dx=$3 dy=$4 window x y
  window=$(DISPLAY=$display find_window "$title")
  [ -n "$window" ] || return 1
  read -r x y < <(DISPLAY=$display xdotool getwindowgeometry --shell "$window" |
    awk -F= '$1 == "X" {x = $2} $1 == "Y" {y = $2} END {print x, y}')
  DISPLAY=$display xdotool mousemove --sync $((x + dx)) $((y + dy)) click 1
}
# The transfer window's Cancel.
cancel_in() { click_in "$1" "$2" 322 96; }

# --- ann's main window, read through the accessibility bus ---

# A session bus and an accessibility bus for ann's hubdesk (on ann's display); sets a11y_bus.
a11y_start() {
  local dir=$work/a11y
  mkdir -m 700 "$dir"
  dbus-daemon --session --address="unix:path=$dir/session" --nofork --print-address=3 \
    3>"$dir/session.address" 2>"$work/dbus.log" &
  pids+=($!)
  wait_until 10 test -s "$dir/session.address" || fail "no session bus"
  session_bus=$(head -n 1 "$dir/session.address")
  DBUS_SESSION_BUS_ADDRESS=$session_bus XDG_RUNTIME_DIR=$dir DISPLAY=$ann_display \
    "$a11y_launcher" --launch-immediately >"$work/a11y.log" 2>&1 &
  pids+=($!)
  bus_address() {
    DBUS_SESSION_BUS_ADDRESS=$session_bus gdbus call --session --dest org.a11y.Bus \
      --object-path /org/a11y/bus --method org.a11y.Bus.GetAddress | sed -E "s/^\('(.*)',\)$/\1/"
  }
  wait_until 10 bus_address || fail "no accessibility bus"
  a11y_bus=$(bus_address)
}
# Whether ann's main window has a label reading TEXT.
ann_label() { "$python" "$src/tests/a11ytext.py" "$a11y_bus" | grep -q -x -F -- "$(printf 'hubdesk\tlabel\t%s' "$1")"; }

# --- the wire ---

peer_lines() { wire_lines "$work/wire" "$1" "$2"; }
count_lines() { peer_lines "$1" "$2" | grep -c -F -- "$3" || true; }
wire_shows() { peer_lines "$1" "$2" | grep -q -x -F -- "$3"; }

# --- bob's side ---

# bob's listening ports, one a line.
bob_ports() { on_host bob ss -H -l -t -n | awk '{n = split($4, a, ":"); print a[n]}' | sort -u; }
# A port bob listens on that is not in the list of ports FILE.
new_port() { bob_ports | grep -v -x -F -f "$1" | head -n 1; }
has_new_port() { [ -n "$(new_port "$1")" ]; }
file_at_least() { [ "$(stat -c %s "$1" 2>/dev/null || echo 0)" -ge "$2" ]; }

ann=${host_address[ann]}
bob=${host_address[bob]}
carol=${host_address[carol]}
transfer_users
record_wire bob "$work/wire"
a11y_start
# Only ann's hubdesk speaks to the accessibility bus.
DBUS_SESSION_BUS_ADDRESS=$session_bus QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 start_user ann ann "$ann_display"
start_user bob bob "$bob_display"
both_online() { contact_online ann ann bob 1 && contact_online bob bob ann 1; }
wait_until 15 both_online || failed 0-online "ann and bob are not online to each other"
plugin annp ann "$ann"
plugin bobp bob "$bob"
say "signed on, online to each other, a plug-in on each host"

files=${host_dir[ann]}/files
mkdir -p "$files"

# ======== Reject ========
path="$files/reject me.txt"
printf 'not wanted\r\n' >"$path"
send annp "sendfile bob $path"
DISPLAY=$bob_display wait_until 10 shown "$dialog_title" || failed 1-reject "no request dialog at bob"
wait_until 5 wire_shows "$ann" "$bob" "\\xFBrequesttosendfile,ann,\"$path\",\"12\"" ||
  failed 1-reject "no requesttosendfile from ann: $(peer_lines "$ann" "$bob" | tail -n 3 | tr '\n' ' ')"
shot "$bob_display" 1-offer
answer_dialog "$bob_display" Reject
wait_until 5 has_box ann 'rejected by the recepient.' || failed 1-reject "ann got no rejection box: $(boxes_of ann)"
boxes_of ann | grep -q -x -F "$(printf 'Information\tORVIK®\t\\rYour request to transfer a file was rejected by the recepient.')" ||
  fail "the rejection box is not as it should be: $(boxes_of ann)"
DISPLAY=$bob_display wait_until 5 hidden "$dialog_title" || failed 1-reject "bob's dialog stayed after Reject"
sleep 1
[ "$(count_lines "$bob" "$ann" startsendfile)" -eq 0 ] || fail "bob sent startsendfile though he rejected"
[ ! -e "${host_dir[bob]}/home" ] || fail "bob's Desktop was made though he rejected: $(find "${host_dir[bob]}/home")"
say "rejected: the box at ann, no port, no folder, no file"

# ======== Accept by a click, a path holding a comma ========
path="$files/q1,q2 report.bin"
head -c 3000001 /dev/urandom >"$path"
: >"$work/ports"; bob_ports >"$work/ports"
send annp "sendfile bob $path"
DISPLAY=$bob_display wait_until 10 shown "$dialog_title" || failed 2-accept "no request dialog at bob"
answer_dialog "$bob_display" Accept
target="$received/q1,q2 report.bin"
wait_until 30 cmp -s "$path" "$target" ||
  failed 2-accept "the file did not arrive whole at $target: $(ls -la "$received" 2>&1); boxes at bob: $(boxes_of bob)"
wire_shows "$ann" "$bob" "\\xFBrequesttosendfile,ann,\"$path\",\"3000001\"" ||
  fail "no requesttosendfile with the comma path: $(peer_lines "$ann" "$bob" | grep requesttosend | tail -n 1)"
port_line=$(peer_lines "$bob" "$ann" | grep -F 'startsendfile' | tail -n 1)
[[ $port_line =~ ^\\xFBstartsendfile,bob,(.*),\"([0-9]+)\"$ ]] || fail "no port line from bob: $port_line"
[ "${BASH_REMATCH[1]}" = "$path" ] || fail "the port line names another path: $port_line"
grep -q -x -F "${BASH_REMATCH[2]}" "$work/ports" && fail "the announced port ${BASH_REMATCH[2]} was not a new one"
notice="<message.filereceived>$target"
wait_until 5 plugin_has bobp "$notice" ||
  fail "bob's plug-in did not hear of the file: $(plugin_lines bobp | tr '\n' '|')"
DISPLAY=$ann_display wait_until 10 hidden '^Sending' || failed 2-accept "ann's sending window stayed"
DISPLAY=$bob_display wait_until 10 hidden '^Receiving' || failed 2-accept "bob's receiving window stayed"
[ -z "$(find "$desktop" -name '*.part')" ] || fail "a .part was left: $(find "$desktop" -name '*.part')"
wait_until 5 ann_label "FILE TRANSFER COMPLETED." ||
  failed 2-accept "ann's channel label does not read FILE TRANSFER COMPLETED.: $("$python" "$src/tests/a11ytext.py" "$a11y_bus" | grep -P '\tlabel\t.' | cut -f 3 | tr '\n' '|')"
shot "$ann_display" 2-ann-completed
say "accepted by a click: $port_line; the file whole in $target, whose Desktop did not exist; the plug-in told"

# ======== AutoAns, a third host calls first ========
sed -i 's/^isGroup=0\r$/isGroup=0\r\nAutoAns=1\r/' "$(user_folder bob bob)/ann.cnt"
[ "$(contact_key bob bob ann AutoAns)" = 1 ] || fail "could not set AutoAns in bob's ann.cnt"
path="$files/third.bin"
head -c 1000000 /dev/urandom >"$path"
bob_ports >"$work/ports"
# bob's packets to ann go astray until carol has called: his port line waits in his
# retransmissions, so she is first at the port.
on_host bob ip neigh replace "$ann" lladdr 02:00:00:00:00:01 dev eth0 nud permanent
mend_bob() { on_host bob ip neigh del "$ann" dev eth0 2>/dev/null || true; }
send annp "sendfile bob $path"
wait_until 10 has_new_port "$work/ports" || { mend_bob; failed 3-third "bob opened no port"; }
port=$(new_port "$work/ports")
probe=$(on_host carol "$python" -c '
import socket, sys, time
s = socket.create_connection((sys.argv[1], int(sys.argv[2])), timeout=5)
start = time.monotonic()
s.settimeout(3)
try:
    data = s.recv(1)
except ConnectionResetError:
    data = b""
except socket.timeout:
    data = None
print("open" if data is None else "closed after %.1f s" % (time.monotonic() - start))
' "$bob" "$port" 2>&1) || true
mend_bob
[[ $probe == closed* ]] || failed 3-third "carol's connection to bob's port $port was not closed: $probe"
target="$received/third.bin"
wait_until 30 cmp -s "$path" "$target" || failed 3-third "ann's file did not arrive whole after carol's call"
wait_until 5 plugin_has bobp "<message.filereceived>$target" || fail "bob's plug-in did not hear of third.bin"
say "carol's call to port $port: $probe; ann's file arrived whole"

# ======== Offered from the buddy menu ========
# The buddy menu on bob's row (the buddy view shows him alone), then "&Send File", then the
# file dialog. A plug-in item of the menu may share the letter: then "s" only marks the entry.
offer_by_menu() {
  local file=$1 window x y l t r b
  for _ in 1 2 3 4 5; do
    window=$(DISPLAY=$ann_display find_window '^ORVIK')
    read -r x y < <(DISPLAY=$ann_display xdotool getwindowgeometry --shell "$window" |
      awk -F= '$1 == "X" {x = $2} $1 == "Y" {y = $2} END {print x, y}')
    read -r l t r b <<<"$(skin_rect ann Window.screen)"
    DISPLAY=$ann_display xdotool mousemove --sync $((x + l + 40)) $((y + t + 10))
    sleep 0.3
    DISPLAY=$ann_display xdotool click 3
    sleep 0.5
    DISPLAY=$ann_display xdotool key s
    DISPLAY=$ann_display wait_until 2 shown '^Send to BOB$' ||
      { DISPLAY=$ann_display xdotool key Return; DISPLAY=$ann_display wait_until 3 shown '^Send to BOB$'; } || {
      DISPLAY=$ann_display xdotool key Escape
      continue
    }
    window=$(DISPLAY=$ann_display find_window '^Send to BOB$')
    DISPLAY=$ann_display xdotool windowfocus --sync "$window"
    DISPLAY=$ann_display xdotool key ctrl+a
    DISPLAY=$ann_display xdotool type --delay 10 "$file"
    DISPLAY=$ann_display xdotool key Return
    DISPLAY=$ann_display wait_until 5 hidden '^Send to BOB$' || failed 3-menu "the file dialog stayed open"
    return 0
  done
  failed 3-menu "the buddy menu's Send File opened no file dialog"
}
path="$files/from the menu.txt"
head -c 70000 /dev/urandom >"$path"
offer_by_menu "$path"
target="$received/from the menu.txt"
wait_until 30 cmp -s "$path" "$target" || failed 3-menu "the file offered from the menu did not arrive whole"
wire_shows "$ann" "$bob" "\\xFBrequesttosendfile,ann,\"$path\",\"70000\"" || fail "no requesttosendfile for the menu's offer"
say "offered from the buddy menu and the file dialog: arrived whole"

# ======== Cancel mid-transfer, on each side ========
# ann's link slowed to about 2 MB/s, so the transfer is still streaming when Cancel comes.
cancel_case() {
  local side=$1 name=$2 path target
  path=$files/$name
  truncate -s 256M "$path"
  target=$received/$name
  on_host ann tc qdisc add dev eth0 root tbf rate 16mbit burst 64kb latency 500ms
  send annp "sendfile bob $path"
  wait_until 15 file_at_least "$target.part" 262144 ||
    { on_host ann tc qdisc del dev eth0 root; failed "4-$side" "no bytes arrive at $target.part"; }
  DISPLAY=$ann_display wait_until 5 shown '^Sending' || failed "4-$side" "no sending window at ann"
  DISPLAY=$bob_display wait_until 5 shown '^Receiving' || failed "4-$side" "no receiving window at bob"
  shot "$bob_display" "4-$side-streaming"
  if [ "$side" = bob ]; then
    cancel_in "$bob_display" '^Receiving' || fail "no window to cancel at bob"
  else
    cancel_in "$ann_display" '^Sending' || fail "no window to cancel at ann"
  fi
  DISPLAY=$ann_display wait_until 10 hidden '^Sending' || failed "4-$side" "ann's window stayed after $side's Cancel"
  DISPLAY=$bob_display wait_until 10 hidden '^Receiving' || failed "4-$side" "bob's window stayed after $side's Cancel"
  on_host ann tc qdisc del dev eth0 root
  local size
  size=$(stat -c %s "$target.part")
  [ "$size" -lt $((256 << 20)) ] || fail "the .part is whole: the transfer was not cancelled mid-way"
  [ ! -e "$target" ] || fail "$target was made though $side cancelled"
  if [ "$side" = ann ]; then
    wait_until 5 ann_label CANCELLED || failed "4-$side" "ann's channel label does not read CANCELLED"
    ! ann_label "FILE TRANSFER COMPLETED." || fail "ann's channel label still reads FILE TRANSFER COMPLETED."
  fi
  sleep 1
  ! plugin_lines bobp | grep -q -F -- "$name" || fail "bob's plug-in heard of the cancelled $name"
  say "cancelled by $side after $size bytes: both windows closed, only $name.part kept"
}
cancel_case bob big-one.bin
cancel_case ann big-two.bin
rm -f "$files"/big-*.bin "$received"/big-*.part

# ======== Away ========
send bobp setawayon
away_sent() { peer_lines "$bob" "$ann" | grep -q '^\\xFBaway,bob,'; }
wait_until 10 away_sent ||
  failed 5-away "bob's away did not reach ann: $(peer_lines "$bob" "$ann" | tail -n 3 | tr '\n' ' ')"
sleep 0.5
offers=$(count_lines "$ann" "$bob" requesttosendfile)
path="$files/away.txt"
printf 'later\r\n' >"$path"
send annp "sendfile bob $path"
wait_until 5 has_box ann 'This buddy is away from their computer.' ||
  failed 5-away "ann got no away box: $(boxes_of ann)"
sleep 1
[ "$(count_lines "$ann" "$bob" requesttosendfile)" -eq "$offers" ] || fail "an offer to away bob went out"
DISPLAY=$bob_display hidden "$dialog_title" || fail "bob was asked though away"
say "bob away: the box at ann, no line"

[ -z "$shots" ] || say "screenshots in $shots"
say "passed"
