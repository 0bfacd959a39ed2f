#!/usr/bin/env python3
"""The layer check on small made-up trees: each case is a few folders with one include each
and what the check must say about them."""
import os
import subprocess
import sys
import tempfile
import unittest

CHECK = os.path.join(os.path.dirname(os.path.abspath(__file__)), "hubdesk_layers.py")

# (name, {file: included path or None}, exit code, text the report must hold)
CASES = [
    ("layers looking down pass",
     {"session/state.cpp": None, "buddies/model.cpp": "session/state.h",
      "chat/chat.cpp": "buddies/model.h", "mainwindow/window.cpp": "chat/chat.h",
      "app/wiring.cpp": "mainwindow/window.h"},
     0, "app -> mainwindow (1)"),
    ("a bottom folder including one above fails",
     {"session/state.cpp": "buddies/model.h", "buddies/model.cpp": None},
     1, "session/state.cpp:1: #include \"buddies/model.h\": session/ is at the bottom"),
    ("a capability including the main window fails",
     {"chat/chat.cpp": "mainwindow/window.h", "mainwindow/window.cpp": None},
     1, "only app/ includes mainwindow/"),
    ("including the composition root fails",
     {"chat/chat.cpp": "app/wiring.h", "app/wiring.cpp": None},
     1, "nothing includes app/"),
    ("two capabilities including each other fail",
     {"guide/guide.cpp": "reminders/tasks.h", "reminders/tasks.cpp": "guide/guide.h"},
     1, "guide -> reminders -> guide"),
    ("a longer cycle fails",
     {"news/news.cpp": "guide/guide.h", "guide/guide.cpp": "notes/notes.h",
      "notes/notes.cpp": "news/news.h"},
     1, "guide -> notes -> news -> guide"),
    ("tests are left out",
     {"session/tests/state_test.cpp": "app/wiring.h", "session/state.cpp": None, "app/wiring.cpp": None},
     0, "0 include arrows"),
]


class LayerCheck(unittest.TestCase):
    def test_cases(self):
        for name, files, code, text in CASES:
            with self.subTest(name), tempfile.TemporaryDirectory() as root:
                for path, include in files.items():
                    os.makedirs(os.path.join(root, os.path.dirname(path)), exist_ok=True)
                    with open(os.path.join(root, path), "w") as source:
                        source.write(f'#include "{include}"\n' if include else "int x;\n")
                result = subprocess.run([sys.executable, CHECK, root], capture_output=True, text=True)
                self.assertEqual(result.returncode, code, result.stdout)
                self.assertIn(text, result.stdout)


if __name__ == "__main__":
    unittest.main()
