#!/usr/bin/env bash
# The ticker and the search bar on a real (virtual) desktop: ann signs on under Xvfb with
# headlines in News.ini and sponsor pictures; the ticker scrolls (its picture moves up), and
# hubdesk stays under 5% of a core over 30 seconds. button.find shows the search bar across the bottom of the screen
# (the screen's width + 1, 33 rows high) and a second press closes it. A right-click on the
# ticker asks whether to update the headlines, and the question stays until it is answered.
#
#   news_desktop_test.sh HUBDESK TRAYWATCH ORVIK_SERVICE SKINS_FOLDER CONTENT_FOLDER [SCREENSHOT_FOLDER]
#
# Exits 77 (skipped) when a tool it needs is missing.
set -euo pipefail
label="news"
# shellcheck source=../../../tests/desktop_lib.sh
. "$(dirname "$0")/../../../tests/desktop_lib.sh"

hubdesk_file=$1
traywatch_file=$2
service_file=$3
skins=$4
content=$5
shots=${6:-}

require_tools Xvfb xdotool xwininfo import unshare ip timeout getconf python3
python=$( [ -x /usr/bin/python3 ] && echo /usr/bin/python3 || command -v python3)
isolate_network

[ -z "$shots" ] || rm -f "$shots/news.png" "$shots/news-failed.png"
make_work

# --- a program folder with headlines and sponsor pictures, a Windows folder, ann ---
service_port=18481
make_user_folders $service_port
mkdir -p "$prog/ads" "$prog/engines"
: >"$prog/News.ini"
for source in World Technology Sports; do
  printf '[%s]\r\n' "$source" >>"$prog/News.ini"
  for k in 0 1 2 3 4 5 6; do
    printf '%s=%s headline number %s with a few more words\266http://news.example/%s/%s.htm\r\n' \
      "$k" "$source" "$k" "$source" "$k" >>"$prog/News.ini"
  done
done
for n in 0 1 2; do
  cp "$content/sponsers/orvik/sponsor$((n + 1)).gif" "$prog/ads/$n.gif"
  printf 'http://x/%s.gif;http://sponsor.example/%s.htm;Sponsor %s\r\n' "$n" "$n" "$n" >>"$prog/ads/ads.inf"
done
cp "$content/images/orvik/engines.inf" "$prog/engines.inf"
"$service_file" accounts --data "$work/data" add ann pw >/dev/null || fail "cannot make ann's account"

printf '#!/bin/sh\necho "$1" >>"%s"\n' "$work/opened" >"$work/bin/xdg-open"
chmod 755 "$work/bin/xdg-open"

export ORVIK_WINDOWS_DIR=$win ORVIK_RUNTIME_DIR=$work/runtime XDG_RUNTIME_DIR=$work/xdg
export QT_QPA_PLATFORM=xcb PATH="$work/bin:$PATH"
unset BROWSER DEFAULT_BROWSER

screen_w=1024
screen_h=768
start_display $screen_w $screen_h

cat >"$work/inside.sh" <<'INSIDE'
set -u
work=$1 service=$2 port=$3 hubdesk=$4
ip link set lo up
"$service" --listen "127.0.0.1:$port" --data "$work/data" --loopback-caller-address 10.77.0.1 --verbose >>"$work/service.log" 2>&1 &
"$hubdesk" >>"$work/hubdesk.log" 2>&1 &
echo $! >"$work/hubdesk.pid"
wait
INSIDE
"${isolate[@]}" bash "$work/inside.sh" "$work" "$service_file" "$service_port" "$prog/hubdesk" \
  >"$work/inside.log" 2>&1 &
pids+=($!)

say "signing on as ann"
sign_on pw
wait_until 20 grep -qi 'login.asp' "$work/service.log" || fail "ann was never logged in"
hubdesk_pid=$(cat "$work/hubdesk.pid")

skin_value() { ini_value "$prog/skins/active/skin.inf" "$1" "$2"; }
eval "$(xdotool getwindowgeometry --shell "$main")"
main_x=$X
main_y=$Y

# --- the ticker scrolls: the channel panel below its caption and clock moves up ---
panel_left=$((main_x + $(skin_value Window.screen Left)))
panel_top=$((main_y + $(skin_value Window.screen Top)))
panel_w=$(($(skin_value Window.screen Right) - $(skin_value Window.screen Left)))
panel_h=$(($(skin_value Window.screen Bottom) - $(skin_value Window.screen Top)))
ticker_area="$panel_left,$((panel_top + panel_h / 4)),$panel_w,$((panel_h - panel_h / 4))"
# Judged by what it draws: the rows its picture moves up, counted shot to shot, however slowly
# they come (it also pauses 3 s at each source name and picture). The bound is for a ticker
# that has stopped. Extra arguments: the area of a window over the ticker, left out.
ticker_rows=24
ticker_moves() {
  "$python" "$(dirname "$0")/ticker_rows.py" "$ticker_rows" 60 "$ticker_area" "$@" >>"$work/ticker.log" 2>&1
}
ticker_moves || fail "the ticker does not move: $(tail -n 1 "$work/ticker.log")"
[ -z "$shots" ] || { mkdir -p "$shots" && import -window root "$shots/news.png"; }
say "the ticker scrolls: $(tail -n 1 "$work/ticker.log")"

# --- hubdesk's share of a core over 30 s ---
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$hubdesk_pid/stat"; }
hz=$(getconf CLK_TCK)
before=$(cpu_ticks)
start=$(now_ms)
sleep 30
used=$(($(cpu_ticks) - before))
elapsed=$(($(now_ms) - start))
# Per mille of one core.
share=$((used * 1000 * 1000 / hz / elapsed))
say "hubdesk used $share per mille of a core over $elapsed ms"
[ "$share" -lt 50 ] || fail "hubdesk used $share per mille of a core"

# --- button.find: the search bar across the bottom of the screen ---
press() {
  local x y
  x=$((main_x + ($(skin_value "$1" Left) + $(skin_value "$1" Right)) / 2))
  y=$((main_y + ($(skin_value "$1" Top) + $(skin_value "$1" Bottom)) / 2))
  xdotool mousemove "$x" "$y" click 1
  xdotool mousemove 5 5
}
bar_geometry() {
  local id
  for id in $(xdotool search --onlyvisible --class hubdesk 2>/dev/null); do
    eval "$(xdotool getwindowgeometry --shell "$id")"
    if [ "$HEIGHT" -eq 33 ]; then
      echo "$X $Y $WIDTH $HEIGHT"
      return
    fi
  done
}
press button.find
expected="0 $((screen_h - 33)) $((screen_w + 1)) 33"
wait_until 10 test "$(bar_geometry)" = "$expected" || fail "the search bar is at '$(bar_geometry)', not $expected"
say "button.find showed the search bar at the bottom"
press button.find
wait_until 10 test -z "$(bar_geometry)" || fail "a second button.find left the search bar shown"

# --- a right-click on the ticker asks, and the question waits for its answer ---
windows() { xdotool search --onlyvisible --class hubdesk 2>/dev/null | sort; }
before=$(windows)
question() { comm -13 <(echo "$before") <(windows) | head -n 1; }
asked() { [ -n "$(question)" ]; }
xdotool mousemove "$((panel_left + 40))" "$((panel_top + panel_h - 20))" click 3
wait_until 10 asked || fail "a right-click on the ticker asked nothing"
box=$(question)
# The ticker goes on scrolling below the question meanwhile: once it has moved, the question
# must still be there.
eval "$(xdotool getwindowgeometry --shell "$box")"
ticker_moves "$X,$Y,$WIDTH,$HEIGHT" ||
  fail "the ticker stopped under the question: $(tail -n 1 "$work/ticker.log")"
say "the ticker went on under the question: $(tail -n 1 "$work/ticker.log")"
xdotool search --onlyvisible --class hubdesk 2>/dev/null | grep -qx "$box" ||
  fail "the update question went away unanswered"
xdotool mousemove 5 5
xdotool windowfocus --sync "$box" key Escape
wait_until 10 test -z "$(question)" || fail "Escape did not answer the update question"
say "a right-click on the ticker asked, and the question waited for Escape"
say "passed"
