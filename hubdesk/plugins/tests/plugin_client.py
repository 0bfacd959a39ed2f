#!/usr/bin/env python3
"""A scripted plug-in for the whole-program tests.

    plugin_client.py ADDRESS PORT OUT CONTROL

Connects to the plug-in host at ADDRESS:PORT, sends every line that appears in the file
CONTROL (CR LF added; the line "quit" closes the connection and ends the client) and writes
every received line to OUT, one a line without its CR LF. When the host closes the connection
the line "<closed>" is written and the client ends.
"""
import os
import select
import socket
import sys
import time


def main():
    address, port, out_path, control_path = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4]
    sock = socket.create_connection((address, port), timeout=5)
    sock.setblocking(False)
    out = open(out_path, "ab", buffering=0)
    out.write(b"<connected>\n")
    sent = 0
    pending = b""
    while True:
        try:
            with open(control_path, "rb") as control:
                lines = control.read().split(b"\n")[:-1]
        except FileNotFoundError:
            lines = []
        for line in lines[sent:]:
            if line == b"quit":
                sock.close()
                out.write(b"<quit>\n")
                return
            sock.sendall(line + b"\r\n")
        sent = max(sent, len(lines))
        readable, _, _ = select.select([sock], [], [], 0.05)
        if readable:
            try:
                data = sock.recv(65536)
            except ConnectionResetError:
                data = b""
            if not data:
                out.write(b"<closed>\n")
                return
            pending += data
            while b"\n" in pending:
                line, pending = pending.split(b"\n", 1)
                out.write(line.rstrip(b"\r") + b"\n")
        else:
            time.sleep(0.01)


if __name__ == "__main__":
    main()
