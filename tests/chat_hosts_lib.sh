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

# The text of a saved transcript (chat RTF), one paragraph a line, in UTF-8: control words,
# the font and colour tables and the braces dropped, escapes and \par turned into what they
# stand for.
transcript_text() {
  python3 - "$1" <<'PY'
import re, sys
data = open(sys.argv[1], "rb").read()
def text_of(raw):
    return raw.decode("cp1252", "replace")
out = []
skip_depth = depth = 0
fallback = False  # the character after \uN stands in for it and is dropped
token = re.compile(rb"\\([a-z]+)(-?\d+)? ?|\\'([0-9a-fA-F]{2})|\\(.)|([{}])|[\r\n]|([^\\{}\r\n]+)", re.S)
for m in token.finditer(data):
    word, arg, hexa, sym, brace, text = m.groups()
    if brace == b"{":
        depth += 1
    elif brace == b"}":
        if skip_depth == depth:
            skip_depth = 0
        depth -= 1
    elif skip_depth:
        continue
    elif word in (b"fonttbl", b"colortbl"):
        skip_depth = depth
    elif word in (b"par", b"line"):
        out.append("\n")
    elif word == b"tab":
        out.append("\t")
    elif word == b"u":
        out.append(chr(int(arg) % 65536))
        fallback = True
        continue
    elif hexa:
        out.append(text_of(bytes([int(hexa, 16)])))
    elif sym:
        out.append(text_of(sym))
    elif text:
        out.append(text_of(text[1:] if fallback else text))
    fallback = False
sys.stdout.write("".join(out))
PY
}
