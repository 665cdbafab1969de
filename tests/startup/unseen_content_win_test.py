#!/usr/bin/env python3
"""The headless scan of content common tools deliver (fixtures/unseen_headless.sh).

tools/scan over a folder of the EICAR test file in shapes a scan could leave
unseen: RCDATA behind a .rsrc pointer the loader rounds down, beside 12,000
resource types that share one 65,535-character name; a base64 text/plain
part, an attachment named only in its Content-Type (also a name holding
"text"), a mail of one part, a uuencoded attachment. Each file is found, or
its block says it was not fully scanned; none is called clean, and the report
is written.
"""
import os
import re
import subprocess
import tempfile
import unittest

SOURCE = os.environ["KORVANTA_SOURCE"]
BUILD = os.environ["KORVANTA_BUILD"]
TREE = os.path.join(os.environ["KORVANTA_FIXTURES"], "startup", "headless_unseen")
WINE_RUN = os.environ.get("KORVANTA_WINE_RUN", os.path.join(SOURCE, "tools", "wine-run"))

FOUND = {"eicar.com", "odd_rsrc.dll", "names_bomb_sample.dll", "b64_text.eml", "type_name.eml",
         "type_name_text.eml", "single_part.eml", "uuencoded.eml"}
# The program of unread resources is no finding of the heuristic either (its
# risk lies under the threshold): its block names no threat, only the parts
# not scanned.
NOT_FULLY_SCANNED = {"names_bomb.dll"}


def win(path):
    return "Z:" + os.path.abspath(path).replace("/", "\\")


class UnseenContent(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        subprocess.run([WINE_RUN, "--start"], check=True, timeout=300)

    def test_every_shape_is_found_or_reported_not_fully_scanned(self):
        with tempfile.TemporaryDirectory(dir=BUILD) as work:
            report_path = os.path.join(work, "report.txt")
            out = subprocess.run([os.path.join(SOURCE, "tools", "scan"), TREE, report_path],
                                 capture_output=True, timeout=900)
            self.assertEqual(out.returncode, 0, out.stderr.decode(errors="replace"))
            with open(report_path, "rb") as f:
                report = f.read().decode("gbk")
        blocks = {}
        for m in re.finditer(r"File:(.*)\r\nThreat:(.*)\r\n((?:.*\r\n)*?)-{40}\r\n", report):
            blocks[os.path.basename(m.group(1).replace("\\", "/"))] = (m.group(2), m.group(3))
        self.assertEqual(set(blocks), FOUND | NOT_FULLY_SCANNED, report)
        for name in FOUND:
            threat, rest = blocks[name]
            self.assertNotIn(threat, ("(NOT VIRUS)", "(NOT FULLY SCANNED)"), (name, report))
            self.assertIn("Full Path:", rest, name)
        for name in NOT_FULLY_SCANNED:
            threat, rest = blocks[name]
            self.assertEqual(threat, "(NOT FULLY SCANNED)", (name, report))
            self.assertIn("Skipped:", rest, name)
        # A file not fully scanned counts there, whatever it was named.
        self.assertIn("Threats:%d\r\n" % len(FOUND), report)
        self.assertIn("Not Fully Scanned:%d\r\n" % len(NOT_FULLY_SCANNED), report)


if __name__ == "__main__":
    unittest.main()
