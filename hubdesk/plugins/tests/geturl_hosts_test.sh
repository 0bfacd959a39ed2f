#!/usr/bin/env bash
# A plug-in's "geturl" of an answer that never ends, with the real programs: ann on a test host,
# signed on and logged in against the stand-in service; a web server on the bridge answers
# every GET with a body that does not end. The plug-in host waits for the download, so it must
# end within the download's default bounds:
#   - the plug-in gets "<urldone>" and no file is left;
#   - the server saw the client go away after the size bound, well before its own cap (past
#     which it ends the body itself, so a client without a bound gets a whole file and this
#     test a failure, not a hang);
#   - the session answers the plug-in again afterwards.
#
#   geturl_hosts_test.sh BUILD_DIR SOURCE_DIR
#
# Exits 77 (skipped) without root (network namespaces) or without a tool it needs.
set -euo pipefail

label=geturl
build=$1
src=$2
# shellcheck source=../../../tests/hosts_lib.sh
. "$src/tests/hosts_lib.sh"
# shellcheck source=../../../tests/plugin_hosts_lib.sh
. "$src/tests/plugin_hosts_lib.sh"
# shellcheck source=../../../tests/buddy_hosts_lib.sh
. "$src/tests/buddy_hosts_lib.sh"
python=$( [ -x /usr/bin/python3 ] && echo /usr/bin/python3 || command -v python3)

# The download's default size bound (platform/httpget.h) and the server's own cap.
bound=$((16 * 1024 * 1024))
cap=$((256 * 1024 * 1024))

hosts_require Xvfb xdotool xwininfo ip python3 -- hubdesk traywatch orvik-service
hosts_start
hosts_claim_network
hosts_up ann
display=""
hosts_display display ann
hosts_service ann
say "network $net, service on $service"

# The endless server: one line per connection in its log, "ended SENT" once the client left.
cat >"$work/endless.py" <<'PY'
import socket, sys
address, cap, port_file, log_path = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4]
server = socket.socket()
server.bind((address, 0))
server.listen(4)
open(port_file, "w").write(str(server.getsockname()[1]))
block = b"x" * 65536
while True:
    client, _ = server.accept()
    request = b""
    while b"\r\n\r\n" not in request:
        data = client.recv(4096)
        if not data:
            break
        request += data
    sent = 0
    try:
        client.sendall(b"HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n\r\n")
        while sent < cap:
            client.sendall(block)
            sent += len(block)
        how = "capped"
    except OSError:
        how = "ended"
    client.close()
    with open(log_path, "a") as log:
        log.write("%s %d\n" % (how, sent))
PY
"$python" "$work/endless.py" "$gateway" "$cap" "$work/endless.port" "$work/endless.out" 2>"$work/endless.log" &
pids+=($!)
wait_until 10 test -s "$work/endless.port" || fail "the endless server did not start"
endless="http://$gateway:$(cat "$work/endless.port")/endless"

install_user ann ann "userEmail=ann@example.org"
start_user ann ann "$display"
say "signed on"

target=$(host_program ann)/got.bin
echo old >"$target"
plugin x ann "${host_address[ann]}"
send x "geturl $endless $target"
# The host answers with the file name in lower case.
wait_until 60 plugin_has x "<urldone>${target,,}" ||
  fail "no <urldone>: $(plugin_lines x | tr '\n' '|'); server: $(cat "$work/endless.out" 2>/dev/null)"
[ ! -e "$target" ] || fail "the download left a file of $(stat -c %s "$target") bytes"
wait_until 10 test -s "$work/endless.out" || fail "the server did not see the client go"
read -r how sent <"$work/endless.out"
[ "$how" = ended ] || fail "the server sent its whole cap of $cap bytes: the download had no bound"
[ "$sent" -ge "$bound" ] || fail "the client left after $sent bytes, before the bound of $bound"
say "geturl ended at its bound: the client left after $sent bytes of an endless answer"

send x "getid"
wait_until 10 plugin_has x "<login>ann" || fail "the session did not answer after the geturl"
say "passed"
