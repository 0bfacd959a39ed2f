#!/usr/bin/env bash
# The mail check in the whole program: ann signs on under Xvfb and is logged in by the stand-in
# service; her mail.inf names a POP3 account on a real dovecot-pop3d but no password yet. The
# check button asks for it in the logon dialog, the typed password is stored scrambled, and the
# check finds her four messages: status.inf counts 4, headers.inf lists senders and subjects,
# and the mailbox still holds 4. A second check finds nothing new.
#
#   mailcheck_desktop_test.sh HUBDESK TRAYWATCH ORVIK_SERVICE SKINS_FOLDER
#
# hubdesk, traywatch, the service and dovecot share a network namespace of their own. Exits 77
# (skipped) when a tool it needs is missing.
set -euo pipefail
label="mail check"
# shellcheck source=../../../tests/desktop_lib.sh
. "$(dirname "$0")/../../../tests/desktop_lib.sh"

hubdesk_file=$1
traywatch_file=$2
service_file=$3
skins=$4

fail() {
  echo "mail check: FAILED: $*" >&2
  for log in hubdesk service inside dovecot; do
    [ -s "$work/$log.log" ] && { echo "--- $log.log" >&2; tail -n 20 "$work/$log.log" >&2; }
  done
  exit 1
}

for tool in Xvfb xdotool xwininfo unshare ip timeout dovecot; do
  command -v "$tool" >/dev/null 2>&1 || { say "skipped: $tool is not installed"; exit 77; }
done
[ "$(id -u)" -eq 0 ] || { say "skipped: dovecot needs root"; exit 77; }
isolate_network

make_work
chmod 755 "$work" # dovecot's mail processes run as nobody

# --- ann's folders, her account without a password, and the mail switches ---
service_port=18480
pop_port=1110
lay_out_ann "$hubdesk_file" "$traywatch_file" "$service_file" "$skins" "$service_port" '[Mail]\r\n3=1\r\n4=1\r\n'
mailinf="$friends/mail/mail.inf"
printf '[Home]\r\nPOP=127.0.0.1\r\nPOPport=%s\r\nLogin=ann\r\n' "$pop_port" >"$mailinf"
chmod 600 "$mailinf"

# --- dovecot: ann's maildir with four messages ---
maildir=$work/pop/ann/Maildir
mkdir -p "$maildir/new" "$maildir/cur" "$maildir/tmp" "$work/dovecot/run" "$work/dovecot/state"
message() { printf 'From: %s\r\nSubject: %s\r\nTo: ann@example.test\r\n\r\nBody\r\n' "$2" "$3" >"$maildir/new/$1.test"; }
message 1 '"Ann Lee" <ann@example.test>' 'Hello 1'
message 2 'bob@example.test' ''
message 3 'Carl <carl@example.test>' 'Hello 3'
message 4 'dee@example.test' 'Hello 4'
chown -R nobody:nogroup "$work/pop"
printf 'ann:{PLAIN}Secret:65534:65534::%s::userdb_mail=maildir:%s\n' "$work/pop/ann" "$maildir" >"$work/dovecot/passwd"
cat >"$work/dovecot/dovecot.conf" <<CONF
base_dir = $work/dovecot/run
state_dir = $work/dovecot/state
log_path = $work/dovecot.log
ssl = no
disable_plaintext_auth = no
auth_failure_delay = 0
protocols = pop3
listen = 127.0.0.1
passdb {
  driver = passwd-file
  args = $work/dovecot/passwd
}
userdb {
  driver = passwd-file
  args = $work/dovecot/passwd
}
service pop3-login {
  inet_listener pop3 {
    address = 127.0.0.1
    port = $pop_port
  }
}
CONF

start_display 1024 768

cat >"$work/inside.sh" <<'INSIDE'
set -u
work=$1 service=$2 port=$3 hubdesk=$4
# Ended by the test: the servers end first, dovecot with its children, and are waited for.
trap 'kill $(jobs -p) 2>/dev/null; wait; exit 0' TERM
ip link set lo up
dovecot -F -c "$work/dovecot/dovecot.conf" >>"$work/dovecot.log" 2>&1 &
"$service" --listen "127.0.0.1:$port" --data "$work/data" --loopback-caller-address 10.77.25.1 \
  >>"$work/service.log" 2>&1 &
"$hubdesk" >>"$work/hubdesk.log" 2>&1 &
wait
INSIDE
"${isolate[@]}" bash "$work/inside.sh" "$work" "$service_file" "$service_port" "$prog/hubdesk" \
  >"$work/inside.log" 2>&1 &
pids+=($!)

say "signing on as ann"
sign_on pw
wait_until 20 grep -q 'login.asp' "$work/service.log" 2>/dev/null || true

skin_value() { ini_value "$prog/skins/active/skin.inf" "$1" "$2"; }
click_check() {
  eval "$(xdotool getwindowgeometry --shell "$main")"
  local bx by
  bx=$((($(skin_value button.check Left) + $(skin_value button.check Right)) / 2))
  by=$((($(skin_value button.check Top) + $(skin_value button.check Bottom)) / 2))
  xdotool mousemove "$((X + bx))" "$((Y + by))" click 1
  xdotool mousemove 10 10
}

# Logged in once the check button starts a check: it asks for the missing password.
asked() { shown '^Message'; }
for _ in $(seq 20); do
  click_check
  wait_until 2 asked && break
done
asked || fail "the check never asked for the password"
say "the logon dialog asks for ann's password"
logon=$(find_window '^Message')
xdotool windowfocus --sync "$logon"
xdotool type --delay 20 ' Secret '
xdotool key Return

status="$friends/mail/status.inf"
headers="$friends/mail/headers.inf"
wait_until 30 grep -q 'ann.127.0.0.1=4' "$status" 2>/dev/null || fail "status.inf does not count 4: $(cat "$status" 2>/dev/null)"
wait_until 10 grep -q 'Ann Lee;Hello 1' "$headers" 2>/dev/null || fail "headers.inf: $(cat "$headers" 2>/dev/null)"
grep -q 'bob@example.test;(no subject)' "$headers" || fail "headers.inf: $(cat "$headers")"
[ "$(grep -c . "$headers")" -eq 4 ] || fail "headers.inf has not 4 lines: $(cat "$headers")"
grep -q '^Password=[0-9]' "$mailinf" || fail "no password stored: $(cat "$mailinf")"
[ "$(stat -c %a "$mailinf")" = 600 ] || fail "mail.inf is $(stat -c %a "$mailinf")"
[ "$(find "$maildir/new" "$maildir/cur" -type f | wc -l)" -eq 4 ] || fail "the mailbox lost messages"
say "four messages counted and listed; the mailbox still holds them"

# A second check: nothing new, headers.inf written empty, no question.
before=$(stat -c %Y.%s "$headers")
sleep 1.1
click_check
wait_until 15 test "$(stat -c %Y "$headers" 2>/dev/null)" != "${before%.*}" || fail "no second check"
[ ! -s "$headers" ] || fail "the second check reported mail again: $(cat "$headers")"
shown '^Message' && fail "the second check asked again"
grep -q 'ann.127.0.0.1=4' "$status" || fail "status.inf changed"
say "passed"
