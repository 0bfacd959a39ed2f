#!/usr/bin/env python3
"""Lists the include arrows between hubdesk's folders (tests left out) and fails when a bottom
folder includes any other folder of hubdesk.

Usage: hubdesk_layers.py HUBDESK_SOURCE_DIR

Prints one line per arrow, "from -> to (n includes)", then every forbidden include with its
file and line. Exit 0 when none, 1 when there is one, 2 on a wrong call.
"""
import os
import re
import sys

# The folders at the bottom of hubdesk: everything above may use them, they use none of it.
BOTTOM_FOLDERS = ("session", "common")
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
                    if folder in BOTTOM_FOLDERS:
                        forbidden.append((os.path.relpath(path, root), number, match.group(1)))
    return arrows, forbidden


def main(argv):
    if len(argv) != 2 or not os.path.isdir(argv[1]):
        print(__doc__.strip(), file=sys.stderr)
        return 2
    root = os.path.abspath(argv[1])
    arrows, forbidden = scan(root)
    print(f"{len(arrows)} include arrows between hubdesk's folders:")
    for (source, target), count in sorted(arrows.items()):
        print(f"  {source} -> {target} ({count})")
    if forbidden:
        print("A bottom folder (" + ", ".join(BOTTOM_FOLDERS) +
              ") includes another folder of hubdesk:")
        for path, number, name in forbidden:
            print(f"  {path}:{number}: #include \"{name}\"")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
