#!/usr/bin/env bash
# Reminders and tips on a real (virtual) desktop: ann signs on under Xvfb with the stand-in
# service and four reminder files: a once-only one due at the last half-hour mark, a weekly
# one on today's weekday last shown yesterday, a monthly one on today's day last shown this
# month a year ago, and one with a garbled date whose name makes it load first. The three
# readable ones show as "From: Orvik" notes at sign-on; their files get today's LastDisplayed
# and the once-only one Completed=1, while the garbled one stays as it was. button.dock shows
# its quick tip, and docking again after coming home shows it no second time.
#
#   reminders_desktop_test.sh HUBDESK TRAYWATCH ORVIK_SERVICE ASSETS_FOLDER [SCREENSHOT_FOLDER]
#
# Exits 77 (skipped) when a tool it needs is missing.
set -euo pipefail
label="reminders"
export LC_ALL=C
# shellcheck source=../../../tests/desktop_lib.sh
. "$(dirname "$0")/../../../tests/desktop_lib.sh"

hubdesk_file=$1
traywatch_file=$2
service_file=$3
assets=$4
shots=${5:-}

shot=reminders
fail() { fail_with_logs "$@"; }

require_tools Xvfb xdotool xwininfo import unshare ip timeout
isolate_network

[ -z "$shots" ] || rm -f "$shots/reminders.png" "$shots/reminders-failed.png"
make_work

# --- a program folder with the tips, a Windows folder, ann with her reminders ---
service_port=18423
lay_out_ann "$hubdesk_file" "$traywatch_file" "$service_file" "$assets/skins" "$service_port"
tasks="$friends/tasks"
cp "$assets/catalogues/hints.txt" "$prog/hints.txt"
printf '[Categories]\r\n0=Ticklys\r\n[Settings]\r\nQuickTips=1\r\n' >"$prog/Channels.ini"

# Dates in the US forms. Near midnight "today" could change under the test: wait it out.
while [ "$(date +%H%M)" = "2359" ]; do sleep 5; done
today=$(date +%-m/%-d/%Y)
yesterday=$(date -d yesterday +%-m/%-d/%Y)
year_ago="$(date +%-m)/1/$(($(date +%Y) - 1))"
minute=$(date +%-M)
half_hour="$(date +%-I):$([ "$minute" -ge 30 ] && echo 30 || echo 00) $(date +%p)"
task() { # file id, then the keys
  local id=$1
  shift
  { printf '[Task]\r\n'; printf '%s\r\n' "$@"; } >"$tasks/$id.tsk"
}
task 0garbled "TaskID=0garbled" "Date=someday" "Time=9:00 AM" "Repeat=4" "Text=Garbled" \
  "LastDisplayed=1/1/1900 12:00:00 AM" "Completed=0"
task once "TaskID=once" "Date=$today" "Time=$half_hour" "Repeat=0" "Text=Once today" \
  "LastDisplayed=1/1/1900 12:00:00 PM" "Completed=0"
task weekly "TaskID=weekly" "Date=$(date -d '-7 days' +%-m/%-d/%Y)" "Time=8:00 AM" "Repeat=1" "Text=Every week" \
  "LastDisplayed=$yesterday 9:00:00 AM" "Completed=0"
task monthly "TaskID=monthly" "Date=$today" "Time=8:00 AM" "Repeat=2" "Text=Every month" \
  "LastDisplayed=$year_ago 9:00:00 AM" "Completed=0"
garbled_before=$(cat "$tasks/0garbled.tsk")

export ORVIK_WINDOWS_DIR=$win ORVIK_RUNTIME_DIR=$work/runtime XDG_RUNTIME_DIR=$work/xdg
export QT_QPA_PLATFORM=xcb

screen_w=1024
screen_h=768
start_display $screen_w $screen_h

start_service_and_hubdesk "$service_file" "$service_port" 10.77.23.1

say "signing on as ann"
sign_on pw

notes() { xdotool search --onlyvisible --name '^From: Orvik$' 2>/dev/null | wc -l; }
notes_are() { [ "$(notes)" -eq "$1" ]; }
wait_until 10 notes_are 3 || fail "$(notes) reminder notes at sign-on, not 3"
say "three reminder notes show at sign-on"

key() { ini_value "$tasks/$1.tsk" Task "$2"; }
for id in once weekly monthly; do
  case "$(key $id LastDisplayed)" in
    "$today "*) ;;
    *) fail "$id.tsk: LastDisplayed is '$(key $id LastDisplayed)', not today" ;;
  esac
done
[ "$(key once Completed)" = 1 ] || fail "once.tsk: Completed is '$(key once Completed)'"
[ "$(key weekly Completed)" = 0 ] || fail "weekly.tsk: Completed is '$(key weekly Completed)'"
[ "$(cat "$tasks/0garbled.tsk")" = "$garbled_before" ] || fail "the garbled reminder's file changed"
say "the files record today's showing; the garbled one is untouched"
[ -z "$shots" ] || { mkdir -p "$shots" && import -window root "$shots/reminders.png"; }

skin_value() { ini_value "$prog/skins/active/skin.inf" "$1" "$2"; }
press() {
  local x y
  eval "$(xdotool getwindowgeometry --shell "$main")"
  x=$((X + ($(skin_value "$1" Left) + $(skin_value "$1" Right)) / 2))
  y=$((Y + ($(skin_value "$1" Top) + $(skin_value "$1" Bottom)) / 2))
  xdotool mousemove "$x" "$y" click 1
  xdotool mousemove 5 5
}
press_dock() { press button.dock; }

# --- button.remind: a new reminder, applied as the editor opens it ---
xdotool windowraise "$main"
press button.remind
wait_until 10 shown '^Tickly.*Reminder$' || fail "button.remind opened no reminder editor"
editor=$(find_window '^Tickly.*Reminder$')
xdotool windowfocus --sync "$editor"
xdotool key alt+a
wait_until 10 hidden '^Tickly.*Reminder$' || fail "Apply did not close the editor"
made=$(ls "$tasks" | grep -v -x -e 0garbled.tsk -e once.tsk -e weekly.tsk -e monthly.tsk || true)
[ "$(echo "$made" | grep -c .)" -eq 1 ] || fail "Apply made these files: $made"
[ "$(key "${made%.tsk}" Date)" = "$today" ] || fail "the new reminder is for $(key "${made%.tsk}" Date)"
[ "$(key "${made%.tsk}" Text)" = "(none)" ] || fail "the new reminder says $(key "${made%.tsk}" Text)"
say "button.remind's editor saved $made"

# --- an "orvik:reminder?" command handed over by a second start fills the editor ---
before=$(ls "$tasks")
"${isolate[@]}" "$prog/hubdesk" "orvik:reminder?month=2&day=14&year=2027&time=7:30 PM&message=Flowers&repeat=3" \
  >>"$work/second.log" 2>&1 || true
wait_until 10 shown '^Tickly.*Reminder$' || fail "the reminder command opened no editor"
editor=$(find_window '^Tickly.*Reminder$')
xdotool windowfocus --sync "$editor"
xdotool key alt+a
wait_until 10 hidden '^Tickly.*Reminder$' || fail "Apply did not close the filled editor"
made=$(ls "$tasks" | grep -v -x -F "$before" || true)
[ "$(echo "$made" | grep -c .)" -eq 1 ] || fail "the filled editor made these files: $made"
id=${made%.tsk}
[ "$(key "$id" Date)/$(key "$id" Time)/$(key "$id" Repeat)/$(key "$id" Text)" = "2/14/2027/7:30 PM/3/Flowers" ] ||
  fail "the filled reminder: $(tr -d '\r' <"$tasks/$made" | tr '\n' ' ')"
say "the reminder command's editor saved $made"

# --- button.dock: its tip once ---
xdotool windowraise "$main"
press_dock
wait_until 10 notes_are 4 || fail "button.dock showed $(($(notes) - 3)) tips, not 1"
[ "$(ini_value "$prog/Channels.ini" Settings firsttimer)" = 0 ] || fail "firsttimer was not cleared"
say "button.dock showed its tip"

# Home again with a right click on the docked edge, then docked once more: no second tip.
eval "$(xdotool getwindowgeometry --shell "$main")"
xdotool mousemove $((screen_w - 2)) $((Y + 20)) click 3
docked_x=$X
home() { eval "$(xdotool getwindowgeometry --shell "$main")"; [ "$X" -lt "$docked_x" ]; }
wait_until 10 home || fail "a right click did not bring the window home"
xdotool windowraise "$main"
press_dock
# The tip would show right after the window reached its docked place, before hubdesk handles
# anything else: once a right click that came after the docking has brought the window home,
# any tip of the docking is on the screen.
docked() { eval "$(xdotool getwindowgeometry --shell "$main")"; [ "$X" -ge "$docked_x" ]; }
wait_until 10 docked || fail "button.dock did not dock the window again"
xdotool mousemove $((screen_w - 2)) $((Y + 20)) click 3
wait_until 10 home || fail "a right click did not bring the window home again"
notes_are 4 || fail "docking again showed the tip again ($(notes) notes)"
say "docking again showed no second tip"
say "passed"
