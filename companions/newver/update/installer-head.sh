#!/usr/bin/env bash
# The suite's update installer. A tar archive of the built suite follows the marker line below;
# it is laid into the program folder that hubdesk.ini [Main] install names, as the installer
# does (scripts/install-suite), and [Main] Version becomes this update's version. newver runs
# it only after the publisher's signature over the whole file has passed.
set -euo pipefail
export LC_ALL=C

self=$(readlink -f -- "$0")
version="@ORVIK_UPDATE_VERSION@"
windows=${ORVIK_WINDOWS_DIR:-${XDG_DATA_HOME:-$HOME/.local/share}/orvik}
work=$(mktemp -d)
cleanup() {
  rm -rf -- "$work"
  # Started by newver from its private folder: the installer and the folder go when done.
  case "$self" in
    */newver-*/installer) rm -f -- "$self"; rmdir -- "$(dirname -- "$self")" 2>/dev/null || true ;;
  esac
}
trap cleanup EXIT

fail() { echo "orvik-update: $*" >&2; exit 1; }

line=$(awk '/^__ORVIK_UPDATE_PAYLOAD__$/ { print NR + 1; exit }' "$self")
[ -n "$line" ] || fail "no payload"
tail -n +"$line" -- "$self" | tar -xz -C "$work" || fail "damaged payload"

# The ini reader of install-suite, without its writer.
ini_get() {
  [ -f "$1" ] || return 0
  INI_SECTION=$2 INI_KEY=$3 awk '
    function trim(s) { sub(/^[ \t]+/, "", s); sub(/[ \t]+$/, "", s); return s }
    BEGIN { sec = tolower(ENVIRON["INI_SECTION"]); key = tolower(ENVIRON["INI_KEY"]) }
    { sub(/\r$/, ""); t = trim($0) }
    t ~ /^\[.*\]$/ { inside = (tolower(trim(substr(t, 2, length(t) - 2))) == sec); next }
    inside && index(t, "=") > 0 && tolower(trim(substr(t, 1, index(t, "=") - 1))) == key {
      print trim(substr(t, index(t, "=") + 1)); exit
    }' "$1"
}
file_in() {
  local found
  found=$(find "$1" -maxdepth 1 -iname "$2" -print -quit 2>/dev/null || true)
  echo "${found:-$1/$2}"
}

hubdesk_ini=$(file_in "$windows" hubdesk.ini)
program=$(ini_get "$hubdesk_ini" Main install | iconv -f CP1252 -t UTF-8)
program=${program//\\//}
[ -n "$program" ] && [ -d "$program" ] || fail "hubdesk.ini [Main] install names no folder"
service=$(ini_get "$(file_in "$program" servers.ini)" servers 0)
[ -n "$service" ] || fail "servers.ini names no service host"

"$work/scripts/install-suite" --program "$program" --windows "$windows" --service "$service" \
  --build "$work/build" --version "$version"
exit 0
__ORVIK_UPDATE_PAYLOAD__
