#!/usr/bin/env python3
"""What crosses the peer link between test hosts, as seen on one host's link to the bridge.

  peerwire.py record IFINDEX PORT FILE [LINES]
                                         records every TCP segment to or from PORT on the
                                         interface IFINDEX into FILE until ended; prints
                                         "ready" once it listens. With LINES, also writes
                                         there each line as soon as it is whole, as
                                         "SRC SPORT DST DPORT LINE" with the line's own bytes
  peerwire.py lines FILE                 each direction of each connection as lines cut at
                                         CR LF: "SRC SPORT DST DPORT LINE", bytes outside
                                         printable ASCII (and the backslash) written \\xNN
  peerwire.py calls FILE                 each connection attempt (a SYN): "SRC SPORT DST DPORT"

Needs root (a packet socket). The record holds one segment a line:
"SRC SPORT DST DPORT SEQ FLAGS HEXPAYLOAD".
"""
import signal
import socket
import struct
import sys

ETH_P_ALL = 0x0003
SYN = 0x02


class Stream:
    """One direction of one connection, put together as its segments come."""

    def __init__(self):
        self.next = None
        self.pending = {}
        self.data = b""

    def take(self, seq, flags, payload):
        """The lines this segment completes."""
        if flags & SYN:
            self.next = (seq + 1) & 0xFFFFFFFF
            self.pending.clear()
            self.data = b""
            return []
        if not payload:
            return []
        if self.next is None:
            self.next = seq  # the recording began within the connection
        if len(payload) > len(self.pending.get(seq, b"")):
            self.pending[seq] = payload
        # Segments that start at or before the next byte wanted, whether new or seen twice.
        while True:
            due = [s for s in self.pending if (self.next - s) & 0xFFFFFFFF < 1 << 31]
            if not due:
                break
            for s in due:
                piece = self.pending.pop(s)
                skip = (self.next - s) & 0xFFFFFFFF
                if skip < len(piece):
                    self.data += piece[skip:]
                    self.next = (self.next + len(piece) - skip) & 0xFFFFFFFF
        *whole, self.data = self.data.split(b"\r\n")
        return whole


def record(ifindex, port, path, lines_path=None):
    sock = socket.socket(socket.AF_PACKET, socket.SOCK_RAW, socket.htons(ETH_P_ALL))
    sock.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4 << 20)
    sock.bind((socket.if_indextoname(ifindex), 0))
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))
    streams = {}
    lines_out = open(lines_path, "wb") if lines_path else None
    with open(path, "w", buffering=1) as out:
        print("ready", flush=True)
        while True:
            frame = sock.recv(65535)
            if len(frame) < 14 + 20 or frame[12:14] != b"\x08\x00":
                continue
            ip = frame[14:]
            ihl = (ip[0] & 0x0F) * 4
            if ip[9] != 6 or len(ip) < ihl + 20:
                continue
            # The IP length, not the frame's: short frames carry padding.
            total = struct.unpack("!H", ip[2:4])[0]
            tcp = ip[ihl:total]
            sport, dport, seq = struct.unpack("!HHI", tcp[:8])
            if port not in (sport, dport):
                continue
            offset = (tcp[12] >> 4) * 4
            flags = tcp[13]
            payload = tcp[offset:]
            src = socket.inet_ntoa(ip[12:16])
            dst = socket.inet_ntoa(ip[16:20])
            out.write(f"{src} {sport} {dst} {dport} {seq} {flags} {payload.hex()}\n")
            if lines_out:
                flow = f"{src} {sport} {dst} {dport} ".encode()
                for line in streams.setdefault((src, sport, dst, dport), Stream()).take(seq, flags, payload):
                    lines_out.write(flow + line + b"\n")
                lines_out.flush()


def segments(path):
    with open(path) as f:
        for line in f:
            parts = line.split()
            if len(parts) < 6:
                continue  # a line cut short by the end of the recording
            src, sport, dst, dport, seq, flags = parts[:6]
            payload = bytes.fromhex(parts[6]) if len(parts) > 6 else b""
            yield (src, int(sport), dst, int(dport)), int(seq), int(flags), payload


def shown(data):
    return "".join(chr(b) if 0x20 <= b < 0x7F and b != 0x5C else f"\\x{b:02X}" for b in data)


def lines(path):
    # Each direction rebuilt from its segments in sequence order; a segment seen twice (a
    # retransmission) counts once.
    start = {}
    flows = {}
    for flow, seq, flags, payload in segments(path):
        if flags & SYN:
            start[flow] = (seq + 1) & 0xFFFFFFFF
        if payload:
            flows.setdefault(flow, {})[seq] = payload
    for flow, parts in flows.items():
        base = start.get(flow, min(parts))
        data = bytearray()
        for seq in sorted(parts, key=lambda s: (s - base) & 0xFFFFFFFF):
            at = (seq - base) & 0xFFFFFFFF
            piece = parts[seq]
            if at > len(data):
                break  # a segment the recording missed: nothing after it is sure
            data += piece[len(data) - at:]
        for line in bytes(data).split(b"\r\n")[:-1]:
            print(*flow, shown(line))


def calls(path):
    seen = set()
    for flow, seq, flags, _ in segments(path):
        if flags & SYN and not flags & 0x10 and (flow, seq) not in seen:
            seen.add((flow, seq))
            print(*flow)


def main(argv):
    if len(argv) in (5, 6) and argv[1] == "record":
        record(int(argv[2]), int(argv[3]), argv[4], argv[5] if len(argv) == 6 else None)
    elif len(argv) == 3 and argv[1] == "lines":
        lines(argv[2])
    elif len(argv) == 3 and argv[1] == "calls":
        calls(argv[2])
    else:
        sys.stderr.write(__doc__)
        return 2
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
