#!/usr/bin/env python3
"""The probe and the loads of the responsiveness test on test hosts.

  responsive_loads.py probe ADDRESS PORT OUT STOP
      a plug-in that connects to the plug-in host at ADDRESS:PORT and registers as "probe"
      again and again (the first is answered "<registered>", the later ones
      "<plugin.instance.exists>"); writes one line per register to OUT: "SENT WAITED", the
      wall-clock time it was sent and the seconds it waited for its answer. Once the file STOP
      exists it ends; a register still unanswered then is written with the time it has waited
      so far.
  responsive_loads.py never ADDRESS PORT_FILE LOG HANGUP
      a web server that takes connections and never answers; writes "taken TIME" to LOG for
      each, and closes them all (and ends) once the file HANGUP exists.
  responsive_loads.py names ADDRESS PORT_FILE LOG LINES BYTES
      a chat server for one client: welcomes it, and when it joins a room sends LINES names
      replies (353) of about BYTES bytes each, all new nicks, then the end of the names and the
      end of the welcome again (376), which the client answers by joining again once it has
      worked through every line before it (a PING would be answered at once); writes
      "names TIME" before the first and "worked TIME" when that second join arrives.
  responsive_loads.py flood ADDRESS PORT LOG GO CONNECTIONS LINES SENDER CALLEE
      a listed buddy SENDER on CONNECTIONS peer connections to ADDRESS:PORT: each says its
      hello to CALLEE and is accepted; the first asks for a chat ("asked TIME") and, once the
      file GO exists (the chat window is open), all send LINES chat lines each at once, then
      one "getplugintable"; writes "flood TIME" before the first of those chat lines and
      "answered TIME" once each connection's getplugintable has been answered to its end.
"""
import os
import select
import socket
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import rawpeer  # noqa: E402  (the peer-line escapes)


def log_line(path, text):
    with open(path, "a") as log:
        log.write("%s %.3f\n" % (text, time.time()))


def listen(address, port_file):
    server = socket.socket()
    server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    server.bind((address, 0))
    server.listen(64)
    with open(port_file + ".tmp", "w") as f:
        f.write(str(server.getsockname()[1]))
    os.rename(port_file + ".tmp", port_file)
    return server


def probe(address, port, out_path, stop_path):
    sock = socket.create_connection((address, port), timeout=10)
    sock.setblocking(False)
    out = open(out_path, "a", buffering=1)
    buffer = b""
    while not os.path.exists(stop_path):
        sent_wall, sent = time.time(), time.monotonic()
        sock.sendall(b"register probe\r\n")
        answered = False
        while not answered:
            if os.path.exists(stop_path):
                break
            ready, _, _ = select.select([sock], [], [], 0.05)
            if not ready:
                continue
            data = sock.recv(65536)
            if not data:
                out.write("%.3f %.3f closed\n" % (sent_wall, time.monotonic() - sent))
                return
            buffer += data
            while b"\r\n" in buffer:
                line, buffer = buffer.split(b"\r\n", 1)
                if line in (b"<registered>probe", b"<plugin.instance.exists>probe"):
                    answered = True
        out.write("%.3f %.3f\n" % (sent_wall, time.monotonic() - sent))
        if answered:
            time.sleep(0.05)
    sock.close()


def never(address, port_file, log_path, hangup_path):
    server = listen(address, port_file)
    taken = []
    while not os.path.exists(hangup_path):
        ready, _, _ = select.select([server] + taken, [], [], 0.05)
        for s in ready:
            if s is server:
                client, _ = server.accept()
                taken.append(client)
                log_line(log_path, "taken")
            else:
                try:
                    data = s.recv(65536)  # the request; never answered
                except OSError:
                    data = b""
                if not data:
                    taken.remove(s)
                    s.close()
    for s in taken:
        s.close()


def names(address, port_file, log_path, count, size):
    server = listen(address, port_file)
    client, _ = server.accept()
    nick = b"guest"
    sent_names = False
    for line in client.makefile("rb"):
        line = line.rstrip(b"\r\n")
        words = line.split(b" ")
        verb = words[0].upper()
        if verb == b"NICK" and len(words) > 1:
            nick = words[1]
        elif verb == b"USER":
            client.sendall(b":irc.test 001 " + nick + b" :Welcome\r\n"
                           b":irc.test 376 " + nick + b" :End of MOTD\r\n")
        elif verb == b"JOIN" and len(words) > 1 and sent_names:
            log_line(log_path, "worked")
        elif verb == b"JOIN" and len(words) > 1:
            sent_names = True
            room = words[1]
            client.sendall(b":" + nick + b"!u@test JOIN :" + room + b"\r\n")
            head = b":irc.test 353 " + nick + b" = " + room + b" :"
            log_line(log_path, "names")
            for n in range(count):
                line_out, i = head, 0
                while len(line_out) < size - 12:
                    line_out += (b" " if i else b"") + b"n%02dx%05d" % (n, i)
                    i += 1
                client.sendall(line_out + b"\r\n")
            client.sendall(b":irc.test 366 " + nick + b" " + room + b" :End of NAMES list\r\n"
                           b":irc.test 376 " + nick + b" :End of MOTD\r\n")
        elif verb == b"PING":
            client.sendall(b"PONG " + b" ".join(words[1:]) + b"\r\n")


def flood(address, port, log_path, go_path, connections, lines, sender, callee):
    hello = b'\xfbinf,' + sender.encode() + b',"' + sender.encode() + b'@example.org","' + callee.encode() + b'"'
    socks = []
    for _ in range(connections):
        c = rawpeer.Connection(address, port)
        c.sock.sendall(hello + b"\r\n")
        end = time.monotonic() + 20
        while not c.lines and not c.closed and time.monotonic() < end:
            c.pump(end - time.monotonic())
        if c.lines[:1] != [b"\xfc"]:
            sys.exit("hello %d not accepted: %r" % (len(socks) + 1, c.lines[:1]))
        socks.append(c)
    def chat_line(text):
        # A one-to-one window takes only chat RTF.
        rtf = (b"{\\rtf1\\ansi\\deff0{\\fonttbl{\\f2\\fswiss Arial;}}{\\colortbl;\\red0\\green0\\blue0;}"
               b"\\pard\\plain\\f2\\fs20\\b\\cf0 " + sender.encode() + b": \\plain\\f2\\fs20\\cf0 " + text
               + b"\\par }")
        return b'\xfbchat,' + sender.encode() + b',"' + sender.encode() + b'@example.org","' + rtf + b'"\r\n'
    socks[0].sock.sendall(chat_line(b"hello"))
    log_line(log_path, "asked")
    while not os.path.exists(go_path):
        for c in socks:
            c.pump(0)
        time.sleep(0.05)
    chat = b"".join(chat_line(b"flood line " + str(i).encode()) for i in range(lines))
    ask = b'\xfbgetplugintable,' + sender.encode() + b',"probe",""\r\n'
    log_line(log_path, "flood")
    pending = {c.sock: chat + ask for c in socks}
    done_mark = b"<plugintable><done>"
    while True:
        done = sum(1 for c in socks for line in c.lines if done_mark in line)
        if done >= connections and not pending:
            break
        writers = list(pending)
        readers = [c.sock for c in socks if not c.closed]
        if not readers and not writers:
            sys.exit("every connection closed before the answers came")
        readable, writable, _ = select.select(readers, writers, [], 0.05)
        for c in socks:
            if c.sock in readable:
                c.pump(0)
        for s in writable:
            s.setblocking(False)
            try:
                n = s.send(pending[s][:65536])
            except BlockingIOError:
                n = 0
            except OSError:
                del pending[s]
                continue
            pending[s] = pending[s][n:]
            if not pending[s]:
                del pending[s]
            s.setblocking(True)
    log_line(log_path, "answered")
    print("%d of %d connections open, %d lines received" % (
        sum(1 for c in socks if not c.closed), connections, sum(len(c.lines) for c in socks)), file=sys.stderr)


if __name__ == "__main__":
    cmd, args = sys.argv[1], sys.argv[2:]
    if cmd == "probe":
        probe(args[0], int(args[1]), args[2], args[3])
    elif cmd == "never":
        never(*args[:4])
    elif cmd == "names":
        names(args[0], args[1], args[2], int(args[3]), int(args[4]))
    elif cmd == "flood":
        flood(args[0], int(args[1]), args[2], args[3], int(args[4]), int(args[5]), args[6], args[7])
    else:
        sys.exit(__doc__)
