#!/usr/bin/env bash
# The Guide on a real (virtual) desktop: ann signs on under Xvfb and is logged in by the
# stand-in service. button.guide shows the Guide at the right screen edge, full height, and
# moves the browser window ("Page - Netscape") beside it while another window ("Notes") stays;
# closing gives the browser the whole screen back (-4, -4, the screen + 8). A keyword of
# Channels.ini [Channels] typed into the search box opens its page and empties the box, and a
# buddy made with button.add's wizard is listed.
#
#   guide_desktop_test.sh HUBDESK TRAYWATCH ORVIK_SERVICE SKINS_FOLDER [SCREENSHOT_FOLDER]
#
# Pages are "opened" by a stand-in xdg-open that writes them down. Exits 77 (skipped) when a
# tool it needs is missing.
set -euo pipefail
label="guide"
# shellcheck source=../../../tests/desktop_lib.sh
. "$(dirname "$0")/../../../tests/desktop_lib.sh"

hubdesk_file=$1
traywatch_file=$2
service_file=$3
skins=$4
shots=${5:-}

require_tools Xvfb xdotool xwininfo xmessage import od unshare ip timeout
isolate_network

[ -z "$shots" ] || rm -f "$shots/guide.png" "$shots/guide-failed.png"
make_work

# --- a program folder, a Windows folder, ann without buddies, a favorite with a keyword ---
service_port=18481
lay_out_ann "$hubdesk_file" "$traywatch_file" "$service_file" "$skins" "$service_port"
mkdir -p "$win/Favorites"
# The tree's pictures.
[ -d "$skins/../images" ] && mkdir -p "$prog/assets" && cp -R "$skins/../images" "$prog/assets/images"
printf '[HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders]\r\nFavorites=%s\r\n' \
  "$win/Favorites" >"$win/registry.ini"
printf '[InternetShortcut]\r\nURL=http://home.example/start\r\nKeyword=home\r\n' >"$win/Favorites/Home.URL"
printf '[Categories]\r\n0=Favorites\r\n1=eNotes\r\n[Channels]\r\nhome=%s\r\n' "$win/Favorites/Home.URL" \
  >"$prog/Channels.ini"

# The desktop's opener: every page handed to it is written down.
printf '#!/bin/sh\necho "$1" >>"%s"\n' "$work/opened" >"$work/bin/xdg-open"
chmod 755 "$work/bin/xdg-open"
: >"$work/opened"

export ORVIK_WINDOWS_DIR=$win ORVIK_RUNTIME_DIR=$work/runtime XDG_RUNTIME_DIR=$work/xdg
export QT_QPA_PLATFORM=xcb PATH="$work/bin:$PATH"
unset BROWSER DEFAULT_BROWSER

# --- the virtual display, without a window manager ---
screen_w=1024
screen_h=768
start_display $screen_w $screen_h

# A browser window and another window.
xmessage -title "Page - Netscape" -geometry 300x200+100+100 "a web page" &
pids+=($!)
xmessage -title "Notes" -geometry 200x100+150+400 "notes" &
pids+=($!)
wait_until 10 xwininfo -name "Page - Netscape" || fail "no browser window"
wait_until 10 xwininfo -name "Notes" || fail "no notes window"

start_service_and_hubdesk "$service_file" "$service_port" 10.77.0.1

say "signing on as ann"
sign_on pw

skin_value() { ini_value "$prog/skins/active/skin.inf" "$1" "$2"; }
press() {
  local x y
  eval "$(xdotool getwindowgeometry --shell "$main")"
  x=$((X + ($(skin_value "$1" Left) + $(skin_value "$1" Right)) / 2))
  y=$((Y + ($(skin_value "$1" Top) + $(skin_value "$1" Bottom)) / 2))
  xdotool mousemove "$x" "$y" click 1
  xdotool mousemove 5 5
}
geometry() { # x y width height of a window, from the window system
  xwininfo -name "$1" | awk '/Absolute upper-left X/ { x = $NF } /Absolute upper-left Y/ { y = $NF }
    /^ *Width:/ { w = $NF } /^ *Height:/ { h = $NF } END { print x, y, w, h }'
}
geometry_is() { [ "$(geometry "$1")" = "$2" ]; }

# The heartbeat runs once the log-in has succeeded.
wait_until 20 grep -qi 'login.asp' "$work/service.log" || fail "ann was never logged in"
sleep 1
notes_before=$(geometry "Notes")

# --- button.guide: the Guide at the right edge, the browser beside it ---
press button.guide
wait_until 10 shown 'Guide$' || fail "button.guide showed no Guide"
guide=$(find_window 'Guide$')
guide_geometry() { eval "$(xdotool getwindowgeometry --shell "$guide")"; echo "$X $Y $WIDTH $HEIGHT"; }
expected="$((screen_w - 472)) 0 472 $screen_h"
wait_until 10 test "$(guide_geometry)" = "$expected" || fail "the Guide is at $(guide_geometry), not $expected"
wait_until 10 geometry_is "Page - Netscape" "0 0 $((screen_w - 472)) $screen_h" ||
  fail "the browser window is at $(geometry "Page - Netscape")"
[ "$(geometry "Notes")" = "$notes_before" ] || fail "the notes window moved to $(geometry "Notes")"
[ -z "$shots" ] || { mkdir -p "$shots" && import -window root "$shots/guide.png"; }
say "the Guide is at the right edge and the browser beside it"
# The main window stays above it, as a window manager keeps a top-most window; this display
# has none.
xdotool windowraise "$main"

# --- closing it gives the browser the whole screen back ---
press button.guide
wait_until 10 hidden 'Guide$' || fail "button.guide did not close the Guide"
wait_until 10 geometry_is "Page - Netscape" "-4 -4 $((screen_w + 8)) $((screen_h + 8))" ||
  fail "after closing, the browser window is at $(geometry "Page - Netscape")"
say "closing gave the browser the whole screen"

# --- a keyword channel from the search box ---
eval "$(xdotool getwindowgeometry --shell "$main")"
fx=$((X + ($(skin_value Window.filterBox Left) + $(skin_value Window.filterBox Right)) / 2))
fy=$((Y + ($(skin_value Window.filterBox Top) + $(skin_value Window.filterBox Bottom)) / 2))
xdotool mousemove "$fx" "$fy" click 1
xdotool windowfocus --sync "$main"
xdotool type --delay 20 home
xdotool key Return
wait_until 10 grep -q . "$work/opened" || fail "the keyword opened no page"
[ "$(cat "$work/opened")" = "http://home.example/start" ] || fail "the keyword opened $(cat "$work/opened")"
# The box was emptied: Return on it again opens nothing more.
xdotool key Return
sleep 1
[ "$(wc -l <"$work/opened")" -eq 1 ] || fail "the search box kept the keyword: $(cat "$work/opened")"
say "the keyword opened its page and emptied the box"

# --- button.add: the Create wizard makes a buddy ---
press button.add
wait_until 10 shown '^Create$' || fail "button.add opened no wizard"
wizard=$(find_window '^Create$')
xdotool windowfocus --sync "$wizard"
xdotool key Return
sleep 0.5
xdotool type --delay 20 zed
xdotool key Return
wait_until 10 hidden '^Create$' || fail "the wizard did not finish"
wait_until 10 test -f "$friends/zed.cnt" || fail "no contact file for zed"
grep -q 'isGroup=0' "$friends/zed.cnt" || fail "zed's contact file: $(cat "$friends/zed.cnt")"

# Listed: the buddy view shows one offline (grey) row.
press button.web.buddies
view_x=$((X + $(skin_value Window.screen Left)))
view_y=$((Y + $(skin_value Window.screen Top)))
row_colours() {
  local header
  import -window root -crop "102x21+${view_x}+${view_y}" -depth 8 "ppm:$work/view.ppm"
  header=$(head -n 3 "$work/view.ppm" | wc -c)
  od -An -v -tu1 -w3 -j "$header" "$work/view.ppm" | awk '!($1 == 0 && $2 == 0 && $3 == 0) { print $1, $2, $3 }' |
    sort -u | tr '\n' ';'
}
wait_until 10 test "$(row_colours)" != "" || fail "the buddy view lists nobody"
# Grey is an offline buddy's name; yellow would be "No buddies".
case "$(row_colours)" in *"255 255 0;"*) fail "the buddy view lists nobody" ;; esac
case "$(row_colours)" in *"128 128 128;"*) ;; *) fail "zed is not listed: $(row_colours)" ;; esac
say "zed made with button.add is listed"
say "passed"
