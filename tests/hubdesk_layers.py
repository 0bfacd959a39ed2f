#!/usr/bin/env python3
"""Lists the include arrows between hubdesk's folders (tests left out) and fails when they break
the layers: a bottom folder including any other folder, a folder but the top including the main
window's, any folder including the top, or arrows that go round in a cycle.

Usage: hubdesk_layers.py HUBDESK_SOURCE_DIR

Prints one line per arrow, "from -> to (n includes)", then every forbidden include with its
file and line and every cycle. Exit 0 when none, 1 when there is one, 2 on a wrong call.
"""
import os
import re
import sys

# The folders at the bottom of hubdesk: everything above may use them, they use none of it.
BOTTOM_FOLDERS = ("session", "common")
# The composition root: it includes everyone and nobody includes it.
TOP_FOLDER = "app"
# The main window's folder, which only the composition root includes.
WINDOW_FOLDER = "mainwindow"
SOURCE_SUFFIXES = (".h", ".cpp")
# A source file larger than this is no hand-written file of ours: read only its start.
MAX_FILE_BYTES = 1 << 20
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')


def folder_of(path, root):
    """The first path part below root, or None for a file directly in root or outside it."""
    relative = os.path.relpath(path, root)
    parts = relative.split(os.sep)
    if len(parts) < 2 or parts[0] == os.pardir:
        return None
    return parts[0]


def included_folder(name, source_file, root, folders):
    """The hubdesk folder an include names, or None for one outside hubdesk."""
    beside = os.path.normpath(os.path.join(os.path.dirname(source_file), name))
    if os.path.isfile(beside):
        return folder_of(beside, root)
    first = name.split("/", 1)[0]
    if "/" in name and first in folders:
        return first
    return None


def forbidden_reason(source, target):
    """Why an include from folder source of folder target breaks the layers, or None."""
    if source in BOTTOM_FOLDERS:
        return f"{source}/ is at the bottom and includes no other folder"
    if target == TOP_FOLDER:
        return f"nothing includes {TOP_FOLDER}/, the composition root"
    if target == WINDOW_FOLDER and source != TOP_FOLDER:
        return f"only {TOP_FOLDER}/ includes {WINDOW_FOLDER}/"
    return None


def scan(root):
    folders = sorted(entry for entry in os.listdir(root)
                     if os.path.isdir(os.path.join(root, entry)))
    arrows = {}
    forbidden = []
    for folder in folders:
        for directory, subdirectories, files in os.walk(os.path.join(root, folder)):
            subdirectories[:] = sorted(d for d in subdirectories if d != "tests")
            for file_name in sorted(files):
                if not file_name.endswith(SOURCE_SUFFIXES):
                    continue
                path = os.path.join(directory, file_name)
                with open(path, "rb") as source:
                    text = source.read(MAX_FILE_BYTES).decode("utf-8", "replace")
                for number, line in enumerate(text.splitlines(), 1):
                    match = INCLUDE.match(line)
                    if not match:
                        continue
                    target = included_folder(match.group(1), path, root, folders)
                    if target is None or target == folder:
                        continue
                    arrows[(folder, target)] = arrows.get((folder, target), 0) + 1
                    reason = forbidden_reason(folder, target)
                    if reason:
                        forbidden.append((os.path.relpath(path, root), number, match.group(1), reason))
    return arrows, forbidden


def cycles(arrows):
    """The cycles met following the arrows depth first (one per arrow back into the path walked),
    each a list of folders starting and ending with the same one; empty when the arrows only
    look down."""
    targets = {}
    for source, target in arrows:
        targets.setdefault(source, set()).add(target)
    found = []
    done = set()
    for start in sorted(targets):
        if start in done:
            continue
        # Depth first, keeping the path; an arrow back into the path closes a cycle.
        path = []
        on_path = set()
        stack = [(start, iter(sorted(targets.get(start, ()))))]
        path.append(start)
        on_path.add(start)
        while stack:
            node, remaining = stack[-1]
            step = next(remaining, None)
            if step is None:
                stack.pop()
                path.pop()
                on_path.discard(node)
                done.add(node)
                continue
            if step in on_path:
                found.append(path[path.index(step):] + [step])
                continue
            if step in done:
                continue
            path.append(step)
            on_path.add(step)
            stack.append((step, iter(sorted(targets.get(step, ())))))
    return found


def main(argv):
    if len(argv) != 2 or not os.path.isdir(argv[1]):
        print(__doc__.strip(), file=sys.stderr)
        return 2
    root = os.path.abspath(argv[1])
    arrows, forbidden = scan(root)
    print(f"{len(arrows)} include arrows between hubdesk's folders:")
    for (source, target), count in sorted(arrows.items()):
        print(f"  {source} -> {target} ({count})")
    loops = cycles(arrows)
    if forbidden:
        print("Includes that break the layers:")
        for path, number, name, reason in forbidden:
            print(f"  {path}:{number}: #include \"{name}\": {reason}")
    if loops:
        print("Folders that include each other round a cycle:")
        for loop in loops:
            print("  " + " -> ".join(loop))
    return 1 if forbidden or loops else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
