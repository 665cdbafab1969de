#!/usr/bin/env python3
"""The headless scan of the EICAR test file where a scan could miss it
(fixtures/carriers_headless.sh).

tools/scan over a folder of: a ZIP of the test file appended to a JPEG, a
PNG, a GIF, a PDF and a small program; ZIPs whose central directory or data
descriptor lies about sizes, whose comment holds a second end record, whose
entries are reduced (one of them a bomb claiming 2 GiB); a GNU sparse TAR in
pax form and a pax record set over 1 MiB; two RCDATA resources with one id;
an entry whose name holds the byte 0xFF. Each is found; a sparse TAR with a
damaged map is said to be not fully scanned; and the whole report is text in
code page 936, for Python's decoder and for iconv alike.
"""
import os
import re
import subprocess
import tempfile
import unittest

SOURCE = os.environ["KORVANTA_SOURCE"]
BUILD = os.environ["KORVANTA_BUILD"]
TREE = os.path.join(os.environ["KORVANTA_FIXTURES"], "startup", "headless_carriers")
WINE_RUN = os.environ.get("KORVANTA_WINE_RUN", os.path.join(SOURCE, "tools", "wine-run"))

FOUND = {"eicar.com", "zip_after.jpg", "zip_after.png", "zip_after.gif", "zip_after.pdf",
         "zip_after.exe", "central_small.zip", "central_small_deflated.zip",
         "central_large.zip", "descriptor_lies.zip", "descriptor_lies_stored.zip",
         "comment_end.zip", "comment_fake.zip", "reduced.zip", "reduce_bomb.zip",
         "sparse_zip.tar", "pax_big.tar", "same_id.dll", "name_ff.zip"}
NOT_FULLY_SCANNED = {"bad_sparse.tar"}


class Carriers(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        subprocess.run([WINE_RUN, "--start"], check=True, timeout=300)

    def test_every_carrier_is_found_and_the_report_is_code_page_936(self):
        with tempfile.TemporaryDirectory(dir=BUILD) as work:
            report_path = os.path.join(work, "report.txt")
            out = subprocess.run([os.path.join(SOURCE, "tools", "scan"), TREE, report_path],
                                 capture_output=True, timeout=900)
            self.assertEqual(out.returncode, 0, out.stderr.decode(errors="replace"))
            with open(report_path, "rb") as f:
                raw = f.read()
            iconv = subprocess.run(["iconv", "-f", "GBK", "-t", "UTF-8"], input=raw,
                                   capture_output=True)
        self.assertEqual(iconv.returncode, 0, iconv.stderr.decode(errors="replace"))
        report = raw.decode("cp936")  # strict: any byte without a character raises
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
            self.assertIn("未完整扫描", rest, name)
        # The name byte without a character is shown escaped, not raw.
        self.assertRegex(blocks["name_ff.zip"][1], r"Full Path:.*name_ff\.zip->.*<[0-9A-F]+>\.com")
        self.assertIn("Threats:%d\r\n" % len(FOUND), report)
        self.assertIn("Not Fully Scanned:%d\r\n" % len(NOT_FULLY_SCANNED), report)


if __name__ == "__main__":
    unittest.main()
