#!/usr/bin/env python3
"""Which layers each lower layer stands on, read from the include lines.

The foundation stands on nothing of ours: it includes only foundation headers
(the shared DEFLATE decoding core lives there, used by the foundation's and
the readers' inflaters alike). The detection core includes no scanner,
start-up or threat-action header: what it needs from above comes through an
interface of its own (the command-line flags it obeys, for instance)."""
import os
import re
import sys
import unittest

SOURCE = os.environ.get("KORVANTA_SOURCE",
                        os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)


def includes(folder):
    root = os.path.join(SOURCE, "src", folder)
    for dirpath, _, files in os.walk(root):
        for name in files:
            if name.endswith((".h", ".cpp")):
                path = os.path.join(dirpath, name)
                with open(path, encoding="utf-8") as f:
                    for header in INCLUDE.findall(f.read()):
                        yield os.path.relpath(path, SOURCE), header


class IncludeLayers(unittest.TestCase):
    def test_foundation_includes_only_the_foundation(self):
        wrong = [(f, h) for f, h in includes("foundation") if not h.startswith("foundation/")]
        self.assertEqual(wrong, [])

    def test_detection_includes_nothing_from_above(self):
        above = ("scanner/", "startup/", "actions/")
        wrong = [(f, h) for f, h in includes("detection") if h.startswith(above)]
        self.assertEqual(wrong, [])

    def test_the_folders_exist(self):
        for folder in ("foundation", "detection"):
            self.assertTrue(any(True for _ in includes(folder)), folder)


if __name__ == "__main__":
    unittest.main()
