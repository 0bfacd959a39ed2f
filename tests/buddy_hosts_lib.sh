# shellcheck shell=bash disable=SC2154 # src, work, net, hosts and pids are the sourcing test's
# Shared pieces of the whole-program tests of two users who list each other on test hosts;
# sourced after hosts_lib.sh, not run: contact files, starting and signing on a user, pressing
# skin buttons, showing the buddy view, and the peer link's wire (peerwire.py).
#
# start_user passes ORVIK_BOX_LOG="$box_log-HOST" to hubdesk when the test sets box_log, so its
# message boxes are logged and answered instead of shown.

wire=$src/tests/peerwire.py

# --- contact files and the session ---

# USER's contact file for BUDDY on the host, as the client writes one for a new buddy, with
# the lines given after it.
write_contact() {
  local name=$1 user=$2 buddy=$3 line
  shift 3
  {
    printf '[Friend]\r\nUserID=%s\r\nemail=%s@example.org\r\nUserRef=%s\r\nisGroup=0\r\n' \
      "$buddy" "$buddy" "$buddy"
    for line in "$@"; do printf '%s\r\n' "$line"; done
  } >"$(user_folder "$name" "$user")/$buddy.cnt"
}
contact_key() { ini_value "$(user_folder "$1" "$2")/$3.cnt" Friend "$4"; }
contact_online() { [ "$(contact_key "$1" "$2" "$3" online)" = "$4" ]; }

logged_in() {
  local prog
  prog=$(host_program "$1")
  [ -s "$prog/logon.htm" ] && [ "$(head -n 1 "$prog/logon.htm" | tr -d '\r\n')" = success ] &&
    [ -s "$prog/channels.inf" ]
}

# Starts hubdesk on the host (it starts traywatch), signs USER on and waits for the log-in.
start_user() {
  local name=$1 user=$2 display=$3 prog win
  prog=$(host_program "$name")
  win=$(host_windows "$name")
  local boxes=()
  [ -z "${box_log:-}" ] || boxes=(ORVIK_BOX_LOG="$box_log-$name")
  "$hosts" exec --net "$net" "$name" -- env DISPLAY="$display" QT_QPA_PLATFORM=xcb "${boxes[@]}" \
    "$prog/hubdesk" >"$work/$name-hubdesk.log" 2>&1 &
  pids+=($!)
  # Ended by stop_host while the test goes on: no notice of that from the shell.
  disown $!
  DISPLAY=$display wait_until 15 shown '^Sign On$' || fail "$name: no sign-on window"
  # traywatch must have checked the address before sign-on, to answer the main window.
  wait_until 15 address_recorded "$win/hubdesk.ini" "${host_address[$name]}" ||
    fail "$name: traywatch did not record ${host_address[$name]}"
  sign_on "$display"
  wait_until 20 logged_in "$name" ||
    fail "$name: $user was not logged in (logon.htm: $(head -c 100 "$prog/logon.htm" 2>/dev/null))"
  DISPLAY=$display wait_until 10 shown '^ORVIK' || fail "$name: no main window after the log-in"
  show_buddies "$name" "$display"
}

# --- the main window ---

# A rectangle of the installed skin, "LEFT TOP RIGHT BOTTOM" relative to the window.
skin_rect() {
  local inf key
  inf=$(host_program "$1")/skins/active/skin.inf
  for key in Left Top Right Bottom; do
    ini_value "$inf" "$2" "$key"
  done | tr '\n' ' '
}

# Clicks a skin button at the middle of its rectangle.
click_button() {
  local name=$1 display=$2 button=$3 window x y l t r b
  window=$(DISPLAY=$display find_window '^ORVIK')
  [ -n "$window" ] || fail "$name: no main window to press $button on"
  read -r x y < <(DISPLAY=$display xdotool getwindowgeometry --shell "$window" |
    awk -F= '$1 == "X" {x = $2} $1 == "Y" {y = $2} END {print x, y}')
  read -r l t r b <<<"$(skin_rect "$name" "$button")"
  [ -n "$b" ] || fail "$name: no [$button] in the skin"
  DISPLAY=$display xdotool mousemove --sync $((x + (l + r) / 2)) $((y + (t + b) / 2)) click 1
}

# Whether the buddy view holds the panel's place: the channel panel it replaces is painted in
# the skin's DisplayBkgrdColor ($00BBGGRR), the buddy view is black.
buddies_shown() {
  local name=$1 display=$2 window shot=$work/panel-$1.png colour l t r b histogram
  window=$(DISPLAY=$display find_window '^ORVIK')
  [ -n "$window" ] || return 1
  DISPLAY=$display import -window "$window" "$shot" 2>/dev/null || return 1
  colour=$(ini_value "$(host_program "$name")/skins/active/skin.inf" skin.data DisplayBkgrdColor |
    sed -E 's/^[$]00(..)(..)(..)$/#\3\2\1/')
  read -r l t r b <<<"$(skin_rect "$name" Window.screen)"
  histogram=$(convert "$shot" -crop "$((r - l))x$((b - t))+$l+$t" +repage -format %c histogram:info:-) ||
    return 1
  ! grep -q -i -- "$colour" <<<"$histogram"
}
# Presses button.web.buddies, as the user does to see his buddies instead of the channel
# panel. A press before the log-in has enabled the button does nothing, so it is pressed
# again while the panel has not changed.
show_buddies() {
  local name=$1 display=$2
  for _ in 1 2 3; do
    buddies_shown "$name" "$display" && return 0
    click_button "$name" "$display" button.web.buddies
    wait_until 2 buddies_shown "$name" "$display" && return 0
  done
  fail "$name: button.web.buddies did not show the buddy view"
}

# --- the request dialog ---

dialog_title='^Incoming Request\.\.\.$'
# Clicks the button of the request dialog on DISPLAY: Accept or Reject. False without one.
answer_dialog() {
  local display=$1 button=$2 window x y dx
  case $button in
    Accept) dx=227 ;;
    Reject) dx=317 ;;
    *) return 2 ;;
  esac
  window=$(DISPLAY=$display find_window "$dialog_title")
  [ -n "$window" ] || return 1
  read -r x y < <(DISPLAY=$display xdotool getwindowgeometry --shell "$window" |
    awk -F= '$1 == "X" {x = $2} $1 == "Y" {y = $2} END {print x, y}')
  DISPLAY=$display xdotool mousemove --sync $((x + dx)) $((y + 109)) click 1
}
dialogs_on() { DISPLAY=$1 xdotool search --onlyvisible --name "$dialog_title" 2>/dev/null | wc -l; }

# --- the peer link's wire, recorded on a host's link to the bridge ---

# record_wire NAME FILE [LINES]: with LINES, the whole lines are also written there as they come
# (peerwire.py record), for checks that cannot wait for the whole record to be read each time.
record_wire() {
  local name=$1 file=$2 ifindex
  # The host's eth0 is one end of a pair; its other end, on the bridge, is in our namespace.
  ifindex=$("$hosts" exec --net "$net" "$name" -- cat /sys/class/net/eth0/iflink)
  python3 "$wire" record "$ifindex" 8096 "$file" ${3:+"$3"} >"$file.ready" 2>"$work/$(basename "$file").log" &
  pids+=($!)
  # python3 may take seconds to start on a busy machine.
  wait_until 20 grep -q ready "$file.ready" || fail "could not record the wire on $name's link"
}
# The lines sent from address FROM to address TO, as peerwire.py writes them. The recording
# may trail what the programs did by a moment: checks of what was sent wait for it.
wire_lines() {
  python3 "$wire" lines "$1" | awk -v f="$2" -v t="$3" '$1 == f && $3 == t' | cut -d' ' -f5-
}
wire_has() { wire_lines "$1" "$2" "$3" | grep -x -F -- "$4" >/dev/null; }
# Connection attempts from address FROM to the peer port of address TO.
wire_calls() { python3 "$wire" calls "$1" | awk -v f="$2" -v t="$3" '$1 == f && $3 == t && $4 == 8096' | wc -l; }
