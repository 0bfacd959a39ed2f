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


if __name__ == "__main__":
    cmd, host, port, wait = sys.argv[1], sys.argv[2], int(sys.argv[3]), float(sys.argv[4])
    if cmd == "say":
        say(host, port, wait, sys.argv[5:])
    elif cmd == "hellos":
        hellos(host, port, wait, sys.argv[5], sys.argv[6:])
    else:
        sys.exit("usage: rawpeer.py say|hellos ...")
