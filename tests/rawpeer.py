#!/usr/bin/env python3
"""A peer that speaks the peer link by hand, for whole-program tests.

  rawpeer.py say HOST PORT WAIT LINE...    one connection: sends each LINE (\\xNN escapes
                                           allowed), then prints every line that comes back
                                           within WAIT seconds as "SECONDS LINE" (seconds since
                                           the last line was sent, bytes outside printable
                                           ASCII written \\xNN)
  rawpeer.py hellos HOST PORT WAIT CALLEE NAME...
                                           one connection per NAME, each sending the hello of
                                           NAME to CALLEE; prints "NAME LINE" for every answer
                                           within WAIT seconds, then "done"
  rawpeer.py calls HOST PORT WAIT COUNT LINE
                                           COUNT connections one after another, each sending
                                           LINE as soon as it is connected; prints "N LINE
                                           SECONDS" with the first line back within WAIT
                                           seconds ("N closed" or "N silent" without one) and
                                           the seconds from connect to it, closes it, and last
                                           "answered K of COUNT", K the answers 0xFC
  rawpeer.py hold HOST PORT CALLEE WAY COUNT
                                           keeps COUNT connections in WAY, re-opening each one
                                           as soon as it is closed, until its input closes:
                                           silent (nothing), half (a hello without its end),
                                           refused (a hello for another user than CALLEE),
                                           unknown (the hello of "Unknown" to CALLEE); prints
                                           "holding" once COUNT are open, and at the end
                                           "opened N closed M answers K"
  rawpeer.py session HOST PORT WAIT        connections driven one step at a time: reads one
                                           command a line from stdin and answers each with one
                                           line on stdout:
      open ID            a new connection named ID                  -> "ID open"
      send ID LINE...    the LINEs (without blanks) at once on ID   -> "ID sent" or "ID closed"
      next ID            the next thing on ID: a line, or its end   -> "ID line LINE",
                         (WAIT seconds at most)                        "ID closed" or "ID silent"
      state ID           without waiting: whether ID is still open  -> "ID open N" or
                         and how many lines came on it so far          "ID closed N"
      shut ID            ends the sending side of ID (the peer reads -> "ID shut"
                         its end; replies may still come)
"""
import re
import select
import socket
import sys
import time


def unescape(text):
    return re.sub(r"\\x([0-9A-Fa-f]{2})", lambda m: chr(int(m.group(1), 16)), text).encode("latin-1")


def escape(raw):
    return "".join(chr(b) if 32 <= b < 127 and b != 0x5C else "\\x%02X" % b for b in raw)


def read_lines(socks, wait, on_line):
    buffers = {s: b"" for s in socks}
    end = time.monotonic() + wait
    while socks:
        left = end - time.monotonic()
        if left <= 0:
            break
        ready, _, _ = select.select(list(buffers), [], [], left)
        for s in ready:
            try:
                data = s.recv(65536)
            except ConnectionResetError:
                data = b""  # closed by the client under test
            if not data:
                del buffers[s]
                continue
            buffers[s] += data
            while b"\r\n" in buffers[s]:
                line, buffers[s] = buffers[s].split(b"\r\n", 1)
                on_line(s, line)
        if not buffers:
            break


def say(host, port, wait, lines):
    s = socket.create_connection((host, port), timeout=10)
    for line in lines:
        s.sendall(unescape(line) + b"\r\n")
    sent = time.monotonic()
    read_lines([s], wait, lambda _s, l: print("%.1f %s" % (time.monotonic() - sent, escape(l)), flush=True))
    s.close()


def hellos(host, port, wait, callee, names):
    socks = {}
    for name in names:
        s = socket.create_connection((host, port), timeout=10)
        s.sendall(b'\xfbinf,' + name.encode("latin-1") + b',"' + name.encode("latin-1") + b'@example.org","'
                  + callee.encode("latin-1") + b'"\r\n')
        socks[s] = name
    read_lines(list(socks), wait, lambda s, l: print(socks[s], escape(l), flush=True))
    print("done", flush=True)
    for s in socks:
        s.close()


class Connection:
    def __init__(self, host, port):
        self.sock = socket.create_connection((host, port), timeout=10)
        self.buffer = b""
        self.lines = []
        self.seen = 0
        self.closed = False

    def pump(self, wait):
        """Reads what is there within wait seconds; True when something came."""
        if self.closed:
            return False
        ready, _, _ = select.select([self.sock], [], [], wait)
        if not ready:
            return False
        try:
            data = self.sock.recv(65536)
        except (ConnectionResetError, BrokenPipeError):
            data = b""  # closed by the client under test
        if not data:
            self.closed = True
            return True
        self.buffer += data
        while b"\r\n" in self.buffer:
            line, self.buffer = self.buffer.split(b"\r\n", 1)
            self.lines.append(line)
        return True


def calls(host, port, wait, count, line):
    answered = 0
    for n in range(1, count + 1):
        start = time.monotonic()
        c = Connection(host, port)
        c.sock.sendall(unescape(line) + b"\r\n")
        end = start + wait
        while not c.lines and not c.closed and time.monotonic() < end:
            c.pump(end - time.monotonic())
        outcome = escape(c.lines[0]) if c.lines else "closed" if c.closed else "silent"
        print(n, outcome, "%.3f" % (time.monotonic() - start), flush=True)
        answered += bool(c.lines) and c.lines[0] == b"\xfc"
        c.sock.close()
    print("answered %d of %d" % (answered, count), flush=True)


def hold(host, port, callee, way, count):
    says = {
        "silent": b"",
        "half": b'\xfbinf,zed,"zed@example.org',
        "refused": b'\xfbinf,zed,"zed@example.org","not' + callee + b'"\r\n',
        "unknown": b'\xfbinf,Unknown,"","' + callee + b'"\r\n',
    }[way]
    opened = closed = answers = 0
    held = []

    def open_one():
        nonlocal opened
        try:
            s = socket.create_connection((host, port), timeout=10)
            if says:
                s.sendall(says)
        except OSError:
            return False  # tried again on the next round
        s.setblocking(False)
        held.append(s)
        opened += 1
        return True

    while len(held) < count:
        open_one()
    print("holding", flush=True)
    while True:
        ready, _, _ = select.select(held + [sys.stdin], [], [], 0.1)
        if sys.stdin in ready and not sys.stdin.readline():
            break
        for s in ready:
            if s is sys.stdin:
                continue
            try:
                data = s.recv(65536)
            except BlockingIOError:
                continue
            except OSError:
                data = b""
            if data:
                answers += data.count(b"\r\n")
                continue
            held.remove(s)
            s.close()
            closed += 1
        while len(held) < count and open_one():
            pass
    print("opened %d closed %d answers %d" % (opened, closed, answers), flush=True)
    for s in held:
        s.close()


def session(host, port, wait):
    connections = {}
    while True:
        command = sys.stdin.readline()
        if not command:
            break
        words = command.split()
        if not words:
            continue
        verb, ident = words[0], words[1]
        if verb == "open":
            connections[ident] = Connection(host, port)
            reply = "open"
        else:
            c = connections[ident]
            if verb == "send":
                try:
                    c.sock.sendall(b"".join(unescape(w) + b"\r\n" for w in words[2:]))
                    reply = "sent"
                except OSError:
                    reply = "closed"
            elif verb == "next":
                end = time.monotonic() + wait
                while c.seen == len(c.lines) and not c.closed and time.monotonic() < end:
                    c.pump(end - time.monotonic())
                if c.seen < len(c.lines):
                    reply = "line " + escape(c.lines[c.seen])
                    c.seen += 1
                else:
                    reply = "closed" if c.closed else "silent"
            elif verb == "shut":
                c.sock.shutdown(socket.SHUT_WR)
                reply = "shut"
            elif verb == "state":
                while c.pump(0):
                    pass
                reply = "%s %d" % ("closed" if c.closed else "open", len(c.lines))
            else:
                reply = "unknown command"
        print(ident, reply, flush=True)
    for c in connections.values():
        c.sock.close()


if __name__ == "__main__":
    if sys.argv[1] == "hold":
        hold(sys.argv[2], int(sys.argv[3]), sys.argv[4].encode("latin-1"), sys.argv[5], int(sys.argv[6]))
        sys.exit(0)
    cmd, host, port, wait = sys.argv[1], sys.argv[2], int(sys.argv[3]), float(sys.argv[4])
    if cmd == "say":
        say(host, port, wait, sys.argv[5:])
    elif cmd == "hellos":
        hellos(host, port, wait, sys.argv[5], sys.argv[6:])
    elif cmd == "session":
        session(host, port, wait)
    elif cmd == "calls":
        calls(host, port, wait, int(sys.argv[5]), sys.argv[6])
    else:
        sys.exit("usage: rawpeer.py say|hellos|calls|hold|session ...")
