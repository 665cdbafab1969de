#!/usr/bin/env python3
"""The files the export dialog saves under Wine (ExportDialogTest.SavesEachType...,
KORVANTA_EXPORT_OUT) read back by other programs: the text by Python's csv,
the spreadsheet by xlrd, the XML by xmllint and xml.etree."""
import csv
import io
import os
import subprocess
import sys
import tempfile
import unittest
import xml.etree.ElementTree as ET

try:
    import xlrd
except ImportError:  # Debian's python3-xlrd beside another interpreter
    sys.path.append('/usr/lib/python3/dist-packages')
    import xlrd

TITLE = "澄岚工坊－卫犀(Korvanta)"
NAMES = ["名称 (共10)", "路径", "状态"]
ROWS = {1: ["scan.exe", "C:\\Tools", "正在扫描"],
        4: ["木马样本.exe", "D:\\scan\\样本", "发现病毒"],
        7: ["病毒库.dat", "C:\\Korvanta", "已更新"]}


class ExportDialogFiles(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory()
        env = dict(os.environ, KORVANTA_EXPORT_OUT=cls.tmp.name)
        tests = os.path.join(os.environ["KORVANTA_BUILD"], "tests", "windows_tests.exe")
        subprocess.run([os.environ["KORVANTA_WINE_RUN"], tests, "--gtest_brief=1",
                        "--gtest_filter=ExportDialogTest.SavesEachTypeWithItsExtension"],
                       env=env, check=True, stdin=subprocess.DEVNULL, timeout=300)

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def path(self, name):
        return os.path.join(self.tmp.name, name)

    def test_text_read_by_csv(self):
        with open(self.path("a.txt"), "rb") as f:
            data = f.read().decode("gbk")
        got = list(csv.reader(io.StringIO(data, newline="")))
        self.assertEqual(got, [NAMES, ROWS[1], ROWS[4], ROWS[7], []])

    def test_spreadsheet_read_by_xlrd(self):
        sheet = xlrd.open_workbook(self.path("a.xls")).sheet_by_index(0)
        rows = [[sheet.cell_value(r, c) for c in range(sheet.ncols)] for r in range(sheet.nrows)]
        self.assertEqual(rows[0][0], TITLE)
        self.assertEqual(rows[1][:3], NAMES)
        for r in range(10):
            self.assertEqual(rows[r + 2][:3], ROWS.get(r, ["", "", ""]), r)
        # The version comments in row Count + 4 (the test program has none: an empty cell).
        self.assertEqual(len(rows), 14)

    def test_xml_passes_xmllint_and_holds_the_rows_taken(self):
        lint = subprocess.run(["xmllint", "--noout", self.path("a.xml")],
                              stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        self.assertEqual(lint.returncode, 0, lint.stdout.decode("utf-8", "replace"))
        with open(self.path("a.xml"), "rb") as f:
            declaration, body = f.read().decode("gbk").split("\r\n", 1)
        self.assertEqual(declaration, '<?xml version="1.0" encoding="GBK" ?>')
        root = ET.fromstring(body)
        self.assertEqual((root.tag, root.get("Count")), ("Quarantines", "3"))
        self.assertEqual([item.tag for item in root], ["Quarantine"] * 3)
        self.assertEqual([[item.get(a) for a in ("名称", "路径", "状态")] for item in root],
                         [ROWS[1], ROWS[4], ROWS[7]])


if __name__ == "__main__":
    unittest.main()
