#!/usr/bin/env bash
# A game of chess between two users on two test hosts with the real programs: ann and bob list
# each other, each on a host and a display of his own, signed on with xdotool and logged in by
# traywatch against the stand-in service; each runs the installed chess plug-in, which speaks
# to his own hubdesk on port 8090.
#
#   - ann's chess, started with "/ext /s", invites bob from its Invite menu; bob accepts in his
#     request dialog, and his hubdesk starts his chess ("/ext /c /sender:ann");
#   - they play 1. e4 e5 2. Bc4 Nc6 3. Qh5 Nf6 4. Qxf7# by dragging with the mouse; after every
#     move the 64 squares of both boards match (bob's board is turned);
#   - both box logs hold "\rCheckmate!";
#   - a scripted plug-in registered on bob's host in place of his chess sends ann a move of
#     White's and an illegal one: her board stays as it was and nothing comes back.
#
# Nothing is done twice: each step waits for what shows that the one before was taken (the
# Invite menu enabled, bob named as Black, the move on both boards).
#
#   chess_hosts_test.sh BUILD_DIR SOURCE_DIR [SCREENSHOT_DIR]
#
# Uses the network 10.77.18. Exits 77 (skipped) without root or a tool it needs.
set -euo pipefail

label=chess
build=$1
src=$2
shots=${3:-}
# shellcheck source=../../../tests/hosts_lib.sh
. "$src/tests/hosts_lib.sh"
# shellcheck source=../../../tests/buddy_hosts_lib.sh
. "$src/tests/buddy_hosts_lib.sh"
client=$src/hubdesk/plugins/tests/plugin_client.py
python=$( [ -x /usr/bin/python3 ] && echo /usr/bin/python3 || command -v python3)

hosts_require Xvfb xdotool xwininfo import convert compare ip python3 -- hubdesk traywatch orvik-service chess
hosts_start
net=10.77.18
gateway=$net.1
"$hosts" down --net "$net" >/dev/null 2>&1 || true
hosts_up ann bob
ann_display="" bob_display=""
hosts_display ann_display ann
hosts_display bob_display bob
declare -A display=()
hosts_service ann bob
box_log=$work/boxes
say "network $net, service on $service"

install_user ann ann userEmail=ann@example.org
install_user bob bob userEmail=bob@example.org
write_contact ann ann bob
write_contact bob bob ann
start_user ann ann "$ann_display"
start_user bob bob "$bob_display"
display[ann]=$ann_display
display[bob]=$bob_display
both_online() { contact_online ann ann bob 1 && contact_online bob bob ann 1; }
wait_until 20 both_online || fail "ann and bob are not online to each other"
say "signed on and online to each other"

chess_program() { echo "$(host_program "$1")/plugins/chess/chess"; }
# ann starts her chess herself; bob's is started by his hubdesk and logs its boxes with it.
declare -A chess_boxes=([ann]="$box_log-chess-ann" [bob]="$box_log-bob")
start_chess() {
  local name=$1 parameter=$2
  on_host "$name" env DISPLAY="${display[$name]}" QT_QPA_PLATFORM=xcb ORVIK_BOX_LOG="${chess_boxes[$name]}" \
    "$(chess_program "$name")" "$parameter" >"$work/$name-chess.log" 2>&1 &
  pids+=($!)
  chess_shown "$name"
}
chess_shown() { DISPLAY=${display[$1]} wait_until 30 shown '^Chess for Orvik' || fail "$1: no chess window"; }
chess_window() { DISPLAY=${display[$1]} find_window '^Chess for Orvik'; }
# The windows shown on NAME's display, one id a line: an open menu is one of them.
visible_windows() { DISPLAY=${display[$1]} xdotool search --onlyvisible --name '' 2>/dev/null | sort; }

# Where the board's squares begin on the screen and in a shot of the window: the window holds
# the menu bar, then the client area of 461 x 452 with the board at 24,16 and its border of 10.
board_origin() {
  local name=$1 window x y h
  window=$(chess_window "$name")
  [ -n "$window" ] || fail "$name: no chess window"
  read -r x y h < <(DISPLAY=${display[$name]} xdotool getwindowgeometry --shell "$window" |
    awk -F= '$1 == "X" {x = $2} $1 == "Y" {y = $2} $1 == "HEIGHT" {h = $2} END {print x, y, h}')
  local menu=$((h - 471))
  echo "$((x + 34)) $((y + menu + 26)) 34 $((menu + 26))"
}
# The middle of a square on the screen; bob sees the board turned.
square_point() {
  local name=$1 square=$2 sx sy f r col row
  read -r sx sy _ _ <<<"$(board_origin "$name")"
  f=$(($(printf '%d' "'${square:0:1}") - 96))
  r=${square:1:1}
  if [ "$name" = bob ]; then col=$((8 - f)); row=$((r - 1)); else col=$((f - 1)); row=$((8 - r)); fi
  echo "$((sx + col * 49 + 24)) $((sy + row * 49 + 24))"
}
# NAME drags the piece on FROM to TO with the mouse.
drag() {
  local name=$1 from=$2 to=$3 x1 y1 x2 y2
  read -r x1 y1 <<<"$(square_point "$name" "$from")"
  read -r x2 y2 <<<"$(square_point "$name" "$to")"
  DISPLAY=${display[$name]} xdotool mousemove --sync "$x1" "$y1" mousedown 1
  DISPLAY=${display[$name]} xdotool mousemove --sync $((x1 + 8)) $((y1 + 8))
  DISPLAY=${display[$name]} xdotool mousemove --sync $(((x1 + x2) / 2)) $(((y1 + y2) / 2))
  DISPLAY=${display[$name]} xdotool mousemove --sync "$x2" "$y2" mouseup 1
}
# The 64 squares of NAME's board as one strip in a8 ... h1 order.
board_strip() {
  local name=$1 out=$2 window ox oy reverse=()
  window=$(chess_window "$name")
  read -r _ _ ox oy <<<"$(board_origin "$name")"
  DISPLAY=${display[$name]} import -window "$window" "$work/shot-$name.png" 2>/dev/null || return 1
  [ "$name" = bob ] && reverse=(-reverse)
  convert "$work/shot-$name.png" -crop "392x392+$ox+$oy" +repage -crop 49x49 +repage "${reverse[@]}" +append \
    "$out" 2>/dev/null
}
boards_match() {
  board_strip ann "$work/ann-strip.png" && board_strip bob "$work/bob-strip.png" || return 1
  [ "$(compare -metric AE "$work/ann-strip.png" "$work/bob-strip.png" null: 2>&1)" = 0 ]
}
# What a window shows, read from a shot as a user reads it. The menu bar's titles are "Game"
# then "Invite", each about 44 pixels wide from x = 4; the status bar is the last 19 rows, its
# panels 100 pixels wide from the left.
window_shot() {
  local name=$1 out=$2 window
  window=$(chess_window "$name")
  [ -n "$window" ] && DISPLAY=${display[$name]} import -window "$window" "$out" 2>/dev/null
}
darkest() { convert "$1" -crop "$2" +repage -colorspace Gray -format '%[fx:minima]' info:; }
# The Invite menu is drawn enabled: its title as dark as the Game menu's (greyed out, it is not).
invite_enabled() {
  window_shot "$1" "$work/menu-$1.png" || return 1
  awk -v game="$(darkest "$work/menu-$1.png" 44x14+4+2)" -v invite="$(darkest "$work/menu-$1.png" 44x14+50+2)" \
    'BEGIN { exit !(invite <= game + 0.1) }'
}
# The second panel of the status bar (the Black player) shows a name.
black_player_shown() {
  local h
  window_shot "$1" "$work/status-$1.png" || return 1
  h=$(identify -format %h "$work/status-$1.png")
  awk -v ink="$(convert "$work/status-$1.png" -crop "80x13+110+$((h - 16))" +repage -colorspace Gray \
    -format '%[fx:maxima-minima]' info:)" 'BEGIN { exit !(ink > 0.2) }'
}
# Whether ann's board changed since the strip in FILE.
ann_board_is() {
  board_strip ann "$work/ann-now.png" || return 1
  [ "$(compare -metric AE "$1" "$work/ann-now.png" null: 2>&1)" = 0 ]
}

start_chess ann "/ext /s"
window=$(chess_window ann)
# The Invite menu is enabled once ann's online list has filled it, and bob is then its only
# item: ann opens it once and picks him.
wait_until 30 invite_enabled ann || fail "ann's Invite menu was never enabled"
menu_open() { [ -n "$(comm -13 <(echo "$before_menu") <(visible_windows ann))" ]; }
before_menu=$(visible_windows ann)
DISPLAY=$ann_display xdotool windowfocus --sync "$window"
DISPLAY=$ann_display xdotool key alt+i
wait_until 10 menu_open || fail "Alt+I did not open ann's Invite menu"
DISPLAY=$ann_display xdotool key Return
# bob accepts: his request dialog would refuse by itself after its last ring, and ann's board
# would then take no more moves.
DISPLAY=$bob_display wait_until 30 shown "$dialog_title" || fail "bob was not asked to play"
answer_dialog "$bob_display" Accept || fail "no request dialog to answer at bob"
DISPLAY=$bob_display wait_until 10 hidden "$dialog_title" || fail "bob's request dialog stayed after Accept"
chess_shown bob
initial=$work/initial.png
board_strip ann "$initial" || fail "no shot of ann's board"
# ann's board takes moves once bob's "ready" has reached it, which names him as Black there.
wait_until 30 black_player_shown ann || fail "bob's ready never reached ann's window"

moves=(ann:e2:e4 bob:e7:e5 ann:f1:c4 bob:b8:c6 ann:d1:h5 bob:g8:f6 ann:h5:f7)
previous=$initial
changed() { ! ann_board_is "$previous"; }
for move in "${moves[@]}"; do
  IFS=: read -r who from to <<<"$move"
  # Each side's turn has come once the move before shows on both boards: one drag each.
  drag "$who" "$from" "$to"
  # The move shows on both boards; after the mate both have started a new game.
  wait_until 30 changed || fail "$who's move $from-$to did not show on ann's board"
  wait_until 30 boards_match || fail "after $who's $from-$to the boards differ"
  cp "$work/ann-strip.png" "$work/after-$from$to.png"
  previous=$work/after-$from$to.png
  [ -z "$shots" ] || { mkdir -p "$shots"; cp "$work/shot-ann.png" "$shots/ann-$from$to.png"; cp "$work/shot-bob.png" "$shots/bob-$from$to.png"; }
  say "$who $from-$to: both boards match"
done
for name in ann bob; do
  wait_until 30 grep -q -F 'Checkmate!' "${chess_boxes[$name]}" || fail "$name: no box \"\\rCheckmate!\""
  grep -q -F "$(printf 'Information\tChess for Orvik\xc2\xa9\t\\rCheckmate!')" "${chess_boxes[$name]}" ||
    fail "$name's box: $(cat "${chess_boxes[$name]}")"
done
wait_until 30 ann_board_is "$initial" || fail "ann's board did not start a new game after the mate"
say "checkmate on both sides; both started a new game"

# bob's chess ends; a scripted plug-in takes its place on his host. ann's window says that
# bob has gone (its status line changes) before it is looked at.
ann_window_is() {
  DISPLAY=$ann_display import -window "$window" "$work/ann-now-window.png" 2>/dev/null || return 1
  [ "$(compare -metric AE "$1" "$work/ann-now-window.png" null: 2>&1)" = 0 ]
}
DISPLAY=$ann_display import -window "$window" "$work/ann-playing.png"
# shellcheck disable=SC2046 # one pid a word
kill $(host_pids bob "$(chess_program bob)") 2>/dev/null || true
wait_until 15 not_running bob "$(chess_program bob)" || fail "bob's chess did not end"
bob_gone() { ! ann_window_is "$work/ann-playing.png"; }
wait_until 30 bob_gone || fail "ann's window did not show that bob's chess ended"
: >"$work/fake.ctl"
on_host bob "$python" "$client" "${host_address[bob]}" 8090 "$work/fake.out" "$work/fake.ctl" 2>"$work/fake.log" &
pids+=($!)
wait_until 10 grep -q -x "<connected>" "$work/fake.out" || fail "the scripted plug-in could not connect"
printf 'register orvikchess\n' >>"$work/fake.ctl"
wait_until 5 grep -q -x "<registered>orvikchess" "$work/fake.out" || fail "the scripted plug-in was not registered"
# White's first move from Black's side, then a move that no piece can make, then "ready": the
# lines arrive in order, so once ready names bob as Black again both moves have been handled.
board_strip ann "$work/ann-before-strip.png" || fail "no shot of ann's board"
! black_player_shown ann || fail "ann's window still names a Black player after bob's chess ended"
printf 'sendpluginmsg ann orvikchess \xfb53,37\nsendpluginmsg ann orvikchess \xfb1,64\nsendpluginmsg ann orvikchess ready\n' \
  >>"$work/fake.ctl"
wait_until 30 black_player_shown ann || fail "the scripted ready never reached ann's window"
ann_board_is "$work/ann-before-strip.png" || fail "ann's board changed on the scripted moves"
! grep -q -F '<plugin.msg>' "$work/fake.out" || fail "something came back: $(tr '\n' '|' <"$work/fake.out")"
say "a move of White's and an illegal one from bob's host change nothing on ann's side"
say "passed"
