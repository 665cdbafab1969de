#!/usr/bin/env python3
"""The headless scan (tools/scan: Korvanta.exe /Scan= /SaveReport= under Wine)
of the shapes that once hid the EICAR test file (fixtures/shapes.sh, set
shapes/eicar): containers beside each other, ZIP resources of a DLL, an old
TAR in a gzip without a member name under two names, a ZIP behind junk, and
archives of many empty entries. Each file's block names the threat with the
path down to eicar.com.
"""
import os
import re
import subprocess
import tempfile
import unittest

SOURCE = os.environ["KORVANTA_SOURCE"]
BUILD = os.environ["KORVANTA_BUILD"]
TREE = os.path.join(os.environ["KORVANTA_FIXTURES"], "scanner", "shapes", "eicar")
WINE_RUN = os.environ.get("KORVANTA_WINE_RUN", os.path.join(SOURCE, "tools", "wine-run"))

# File, the end of the "Full Path:" of its threat.
EXPECTED = {
    "eicar.com": "eicar.com",
    "siblings.zip": "siblings.zip->s6.zip->eicar.com",
    "resource_zips.dll": "resource_zips.dll->资源:RCDATA_107",
    "x.gz": "x.gz->x->eicar.com",
    "x.tgz": "x.tgz->x.tar->eicar.com",
    "junk.zip": "junk.zip->eicar.com",
    "empties.zip": "empties.zip->eicar.com",
    "empties.rar": "empties.rar->eicar.com",
}


class Shapes(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        subprocess.run([WINE_RUN, "--start"], check=True, timeout=300)

    def test_every_shape_names_its_threat(self):
        self.assertEqual(sorted(f for f in os.listdir(TREE) if not f.startswith(".")),
                         sorted(EXPECTED))
        with tempfile.TemporaryDirectory(dir=BUILD) as work:
            report_path = os.path.join(work, "report.txt")
            out = subprocess.run([os.path.join(SOURCE, "tools", "scan"), TREE, report_path],
                                 capture_output=True, timeout=900)
            self.assertEqual(out.returncode, 0, out.stderr.decode(errors="replace"))
            with open(report_path, "rb") as f:
                report = f.read().decode("gbk")
        blocks = {}
        for m in re.finditer(r"File:(.*)\r\n((?:.*\r\n)*?)-{40}\r\n", report):
            blocks[m.group(1).rsplit("\\", 1)[-1]] = m.group(2)
        self.assertEqual(sorted(blocks), sorted(EXPECTED), report)
        for name, inside in EXPECTED.items():
            with self.subTest(name):
                full = re.search(r"^Full Path:(.*)\r$", blocks[name], re.M)
                self.assertTrue(full, blocks[name])
                self.assertTrue(full.group(1).endswith("\\" + inside), full.group(1))
        threats = re.search(r"^Threats:(\d+)\r$", report, re.M)
        self.assertEqual(int(threats.group(1)), len(EXPECTED), report)


if __name__ == "__main__":
    unittest.main()
