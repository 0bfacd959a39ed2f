# shellcheck shell=bash disable=SC2154 # shots is the sourcing test's
# Shared pieces of the whole-program tests with chat windows on test hosts; sourced after
# hosts_lib.sh, not run: screenshots, keys into a chat window, saving its transcript with F2.

# A screenshot of DISPLAY as NAME.png in the test's screenshot folder, when it has one.
shot() {
  [ -z "$shots" ] && return 0
  DISPLAY=$1 import -window root "$shots/$2.png" 2>/dev/null || true
}

# Keys pressed in the chat window titled TITLE (a pattern) on DISPLAY.
keys_in_chat() {
  local display=$1 title=$2 window
  shift 2
  window=$(DISPLAY=$display find_window "$title")
  DISPLAY=$display xdotool windowfocus --sync "$window"
  DISPLAY=$display xdotool key --delay 150 "$@"
}
# Saves the chat window's transcript with F2 into FILE through the save dialog.
save_transcript() {
  local display=$1 title=$2 file=$3 dialog
  keys_in_chat "$display" "$title" F2
  DISPLAY=$display wait_until 5 shown '^Save' || { shot "$display" save-failed; fail "no save dialog on $display"; }
  dialog=$(DISPLAY=$display find_window '^Save')
  DISPLAY=$display xdotool windowfocus --sync "$dialog"
  DISPLAY=$display xdotool key ctrl+a
  DISPLAY=$display xdotool type --delay 10 "$file"
  DISPLAY=$display xdotool key Return
  wait_until 5 test -s "$file" || { shot "$display" save-failed; fail "the transcript was not saved to $file"; }
}
