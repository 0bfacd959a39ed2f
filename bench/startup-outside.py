#!/usr/bin/env python3
"""Start-up measured from outside the programs, with X's own tools, as a check on startup-bench.

    bench/startup-outside.py [--rounds=N] PROGRAM TITLE [PROGRAM TITLE ...]

Runs on the display in $DISPLAY, which must have no window manager (one would map its own frame
around each window): a virtual one, as `Xvfb :57 & DISPLAY=:57 bench/startup-outside.py ...`.
xev watches the root window for maps over one standing connection; each program is started in
turn, and its clock stops at the first map of a top-level window whose title (read with
xdotool) is TITLE. Prints each program's median and its sorted times. It reports; it sets no
limit. Start hubdesk as installed by setting ORVIK_WINDOWS_DIR to an installed suite's Windows
folder.
"""
import ctypes
import os
import re
import select
import signal
import statistics
import subprocess
import sys
import time

START_LIMIT_S = 10
PR_SET_CHILD_SUBREAPER = 36


def end_leftovers(keep):
    """Ends what a start left running: as subreaper we inherit what it started detached."""
    for _ in range(50):
        left = []
        for entry in filter(str.isdigit, os.listdir('/proc')):
            try:
                with open('/proc/%s/stat' % entry) as stat:
                    text = stat.read()
            except OSError:
                continue
            # pid (name) state ppid ...: the name may hold blanks.
            if int(entry) != keep and int(text[text.rindex(')') + 2:].split()[1]) == os.getpid():
                left.append(int(entry))
        if not left:
            return
        for pid in left:
            try:
                os.kill(pid, signal.SIGTERM)
                os.waitpid(pid, os.WNOHANG)
            except OSError:
                pass
        time.sleep(0.1)


class MapWatch:
    """Lines of xev's report of maps on the root window, read as they come."""

    def __init__(self):
        self.xev = subprocess.Popen(['stdbuf', '-oL', 'xev', '-root', '-event', 'substructure'],
                                    stdout=subprocess.PIPE)
        self.fd = self.xev.stdout.fileno()
        self.pending = b''
        time.sleep(0.5)  # xev has selected its events
        self.drain()

    def lines(self, timeout):
        if select.select([self.fd], [], [], timeout)[0]:
            self.pending += os.read(self.fd, 65536)
        seen = time.monotonic()
        *done, self.pending = self.pending.split(b'\n')
        return seen, [line.decode(errors='replace') for line in done]

    def drain(self):
        while self.lines(0)[1]:
            pass
        self.pending = b''

    def close(self):
        self.xev.kill()
        self.xev.wait()


def window_title(window):
    return subprocess.run(['xdotool', 'getwindowname', window],
                          capture_output=True, text=True).stdout.strip()


def start_once(watch, program, title):
    """Milliseconds until a window of that title is mapped; None when none is within the limit."""
    watch.drain()
    started = time.monotonic()
    child = subprocess.Popen([program], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        previous = ''
        while time.monotonic() - started < START_LIMIT_S:
            seen, lines = watch.lines(0.5)
            # xev: "MapNotify event, ..." and on the next line "event 0x.., window 0x.., ...";
            # the two may come in two reads.
            lines = [previous] + lines
            for first, second in zip(lines, lines[1:]):
                found = re.search(r'window (0x[0-9a-f]+)', second)
                if first.startswith('MapNotify') and found and window_title(found.group(1)) == title:
                    return (seen - started) * 1000
            previous = lines[-1]
        return None
    finally:
        # The program, then what it started in turn (hubdesk starts traywatch).
        child.terminate()
        child.wait()
        end_leftovers(keep=watch.xev.pid)
        time.sleep(0.3)


def main(argv):
    rounds = 11
    args = []
    for arg in argv:
        if arg.startswith('--rounds='):
            rounds = max(1, int(arg.split('=', 1)[1]))
        else:
            args.append(arg)
    if not args or len(args) % 2:
        sys.exit(__doc__)
    pairs = list(zip(args[0::2], args[1::2]))
    times = {program: [] for program, _ in pairs}
    ctypes.CDLL(None, use_errno=True).prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0)
    watch = MapWatch()
    try:
        for _ in range(rounds):
            for program, title in pairs:
                ms = start_once(watch, program, title)
                if ms is not None:
                    times[program].append(ms)
    finally:
        watch.close()
    for program, title in pairs:
        got = sorted(times[program])
        median = '%.1f ms' % statistics.median(got) if got else 'n/a'
        print('%-16s to "%s": median mapped %s (%d of %d starts; %s)' % (
            os.path.basename(program), title, median, len(got), rounds,
            ' '.join('%.0f' % ms for ms in got)))


if __name__ == '__main__':
    main(sys.argv[1:])
