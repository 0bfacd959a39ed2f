#!/usr/bin/env bash
# The buddy view on a real (virtual) desktop, in the default skin: ann signs on under Xvfb, her
# traywatch reports the connection, she is logged in by the stand-in service, and two buddies
# say hello to her peer server over TCP as their clients would (bob; carol, who then goes
# away). The buddies button shows the view; the screenshot must show, from the top:
#   bob (online, lime), carol (away, yellow), dave (blocked, red), erin (offline, grey) and the
#   group pals (white).
# Then ten right-clicks on a row each open the buddy menu, before and after ann signs off and on
# again.
#
#   buddyview_desktop_test.sh HUBDESK TRAYWATCH ORVIK_SERVICE SKINS_FOLDER [SCREENSHOT_FOLDER]
#
# SKINS_FOLDER holds active/ (the default skin). The screenshot is kept in SCREENSHOT_FOLDER
# when given. hubdesk, traywatch, the service and the buddies share a network namespace of
# their own (hubdesk listens on the suite's fixed ports). Exits 77 (skipped) when a tool it
# needs is missing.
set -euo pipefail
label="buddy view"
shot_name="buddyview"
# shellcheck source=../../../tests/desktop_lib.sh
. "$(dirname "$0")/../../../tests/desktop_lib.sh"

hubdesk_file=$1
traywatch_file=$2
service_file=$3
skins=$4
shots=${5:-}

require_tools Xvfb xdotool xwininfo import od unshare ip timeout
isolate_network

[ -z "$shots" ] || rm -f "$shots/buddyview.png" "$shots/buddyview-failed.png"
make_work

# --- a program folder, a Windows folder, ann and her contact files ---
service_port=18480
lay_out_ann "$hubdesk_file" "$traywatch_file" "$service_file" "$skins" "$service_port"
contact() { printf '[Friend]\r\nUserID=%s\r\nemail=%s@example.com\r\n%b' "$1" "$1" "${2:-}" >"$friends/$1.cnt"; }
contact bob
contact carol
contact dave 'BLOCK=1\r\n'
contact erin
contact pals 'isGroup=1\r\nmembers=bob,carol,\r\n'

# --- the virtual display: a white desktop of 1024 x 768 ---
screen_w=1024
screen_h=768
start_display $screen_w $screen_h

# --- inside the namespace: loopback up, the service, hubdesk, and the buddies' clients ---
# A buddy's client: calls ann's peer server and says hello until she answers it (before her
# log-in the hello goes unanswered), then keeps the connection open until the test ends. Each
# line after the hello is sent once it is accepted. Writes $work/<name>.online when accepted.
cat >"$work/inside.sh" <<'INSIDE'
set -u
work=$1 service=$2 port=$3 hubdesk=$4
ip link set lo up
"$service" --listen "127.0.0.1:$port" --data "$work/data" --loopback-caller-address 10.77.0.1 \
  >>"$work/service.log" 2>&1 &
"$hubdesk" >>"$work/hubdesk.log" 2>&1 &
buddy() {
  local name=$1 i answer
  shift
  for i in $(seq 120); do
    [ -e "$work/stop" ] && return
    if exec 3<>/dev/tcp/127.0.0.1/8096; then
      printf '\373inf,%s,"%s@example.com","ann"\r\n' "$name" "$name" >&3
      answer=$(timeout 1 head -c 1 <&3 | od -An -tx1 | tr -d ' ')
      if [ "$answer" = fc ]; then
        local line
        for line in "$@"; do printf '\373%s\r\n' "$line" >&3; done
        : >"$work/$name.online"
        while [ ! -e "$work/stop" ]; do sleep 0.2; done
        exec 3>&-
        return
      fi
      exec 3>&-
    fi
    sleep 0.25
  done
}
buddy bob &
buddy carol 'away,carol,"carol@example.com","back after lunch"' &
wait
INSIDE
"${isolate[@]}" bash "$work/inside.sh" "$work" "$service_file" "$service_port" "$prog/hubdesk" \
  >"$work/inside.log" 2>&1 &
pids+=($!)

say "signing on as ann"
sign_on pw

# traywatch reports the connection, the log-in succeeds, and the buddies' hellos are answered.
wait_until 20 test -e "$work/bob.online" || fail "bob's hello was never accepted (no log-in?)"
wait_until 20 test -e "$work/carol.online" || fail "carol's hello was never accepted"
say "logged in; bob and carol are online"

# --- the buddies button shows the view ---
skin_value() { ini_value "$prog/skins/active/skin.inf" "$1" "$2"; }
eval "$(xdotool getwindowgeometry --shell "$main")"
win_x=$X
win_y=$Y
bx=$((($(skin_value button.web.buddies Left) + $(skin_value button.web.buddies Right)) / 2))
by=$((($(skin_value button.web.buddies Top) + $(skin_value button.web.buddies Bottom)) / 2))
xdotool mousemove "$((win_x + bx))" "$((win_y + by))" click 1
# Away from the rows, so no name is underlined.
xdotool mousemove 10 10

view_x=$((win_x + $(skin_value Window.screen Left)))
view_y=$((win_y + $(skin_value Window.screen Top)))
# The view's rows as the screen shows them: for row n (21 pixels each) the distinct colours
# of its name's place (from x = 16), black left out, as "n: r g b;r g b;".
view_w=102
view_h=$((21 * 6))
shown_rows() {
  local header
  import -window root -crop "${view_w}x${view_h}+${view_x}+${view_y}" -depth 8 "ppm:$work/view.ppm"
  header=$(head -n 3 "$work/view.ppm" | wc -c)
  od -An -v -tu1 -w3 -j "$header" "$work/view.ppm" | awk -v w="$view_w" '
    { i = NR - 1; x = i % w; y = int(i / w); row = int((y - 3) / 21)
      if (x >= 16 && y >= 3 && (y - 3) % 21 < 17 && !($1 == 0 && $2 == 0 && $3 == 0))
        seen[row, $1 " " $2 " " $3] = 1 }
    END { for (r = 0; r < 6; r++) { line = r ":"
            for (k in seen) { split(k, p, SUBSEP); if (p[1] == r) line = line " " p[2] ";" }
            print line } }'
}
expected_rows=$'0: 0 255 0;\n1: 255 255 0;\n2: 255 0 0;\n3: 128 128 128;\n4: 255 255 255;\n5:'
rows_as_expected() { [ "$(shown_rows)" = "$expected_rows" ]; }
if ! wait_until 20 rows_as_expected; then
  echo "the view shows:" >&2
  shown_rows >&2
  [ -z "$shots" ] || { mkdir -p "$shots" && import -window root "$shots/buddyview-failed.png"; }
  fail "the buddy view does not show bob, carol, dave, erin and pals in their colours"
fi
[ -z "$shots" ] || { mkdir -p "$shots" && import -window root "$shots/buddyview.png"; }
say "the view shows bob online, carol away, dave blocked, erin offline and the group pals"

# --- right-clicks on a row open the buddy menu, each time, also after a second sign-on ---
# The menu opens to the left of the main window, ending at its left edge (123 pixels from it, or
# further when the menu is wider), which no other window of hubdesk's does.
menu_shown() {
  local id
  for id in $(xdotool search --onlyvisible --class hubdesk 2>/dev/null); do
    eval "$(xdotool getwindowgeometry --shell "$id")"
    [ "$X" -le $((win_x - 123)) ] && [ "$X" -ge $((win_x - 250)) ] && [ $((X + WIDTH)) -le "$win_x" ] && return 0
  done
  return 1
}
menu_hidden() { ! menu_shown; }
view_painted() { [ "$(shown_rows | head -n 1)" != "0:" ]; }
right_clicks() {
  local round=$1 n
  wait_until 20 view_painted || fail "$round: the buddy view shows no rows"
  for n in $(seq 10); do
    xdotool mousemove "$((view_x + 40))" "$((view_y + 10 + n % 3))"
    xdotool click 3
    wait_until 10 menu_shown || fail "$round: right-click $n on bob's row opened no buddy menu"
    xdotool key Escape
    wait_until 10 menu_hidden || fail "$round: the buddy menu stayed open after Escape"
  done
  say "$round: ten right-clicks opened the buddy menu ten times"
}
right_clicks "first sign-on"

xdotool mousemove "$((win_x + ($(skin_value button.exit Left) + $(skin_value button.exit Right)) / 2))" \
  "$((win_y + ($(skin_value button.exit Top) + $(skin_value button.exit Bottom)) / 2))" click 1
wait_until 20 shown '^Sign On$' || fail "the side bar's close button did not sign ann off"
say "signed off"
sign_on pw
eval "$(xdotool getwindowgeometry --shell "$main")"
win_x=$X
win_y=$Y
view_x=$((win_x + $(skin_value Window.screen Left)))
view_y=$((win_y + $(skin_value Window.screen Top)))
xdotool mousemove "$((win_x + bx))" "$((win_y + by))" click 1
right_clicks "second sign-on"
say "passed"
