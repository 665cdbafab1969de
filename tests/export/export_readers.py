"""The export files read back by other programs: the spreadsheet by xlrd,
the delimited texts by Python's csv, the XML by xmllint and xml.etree.

The export test program writes the files (ExportSamples.WriteForReaders,
KORVANTA_EXPORT_OUT); run() takes the command that starts it, natively or
under Wine."""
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

TITLE = "澄岚工坊-卫犀(Korvanta)"
COMMENTS = "https://www.korvanta.com/"
NAMES = ["名称 (共7)", "路径", "状态", "状态", ""]
LONG_PATH = "C:\\" + "文" * 150 + ".exe"
ROWS = [
    ["病毒,A", "C:\\样本\\a;b.exe", 'say "hi"', "two\r\nlines", "tab\there"],
    ["b & <c>", "\u4e96", "x", "y", "z"],
    ["木马", LONG_PATH, "\u00e9", ">", ""],
]
TAKEN = [0, 2]


def cut_to_bytes(text, limit=255):
    out = ""
    for ch in text:
        if len((out + ch).encode("gbk")) > limit:
            break
        out += ch
    return out


class ExportReaders(unittest.TestCase):
    command = None  # set by the script that runs the tests
    folder = None

    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory()
        cls.folder = cls.tmp.name
        env = dict(os.environ, KORVANTA_EXPORT_OUT=cls.folder)
        subprocess.run(cls.command + ["--gtest_filter=ExportSamples.*"], env=env, check=True,
                       stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, timeout=300)

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def path(self, name):
        return os.path.join(self.folder, name)

    def sheet_rows(self, name):
        book = xlrd.open_workbook(self.path(name))
        sheet = book.sheet_by_index(0)
        return [[sheet.cell_value(r, c) for c in range(sheet.ncols)] for r in range(sheet.nrows)]

    def test_spreadsheet_rows_as_a_reader_sees_them(self):
        rows = self.sheet_rows("sheet.xls")
        width = len(NAMES)
        self.assertEqual(rows[0][0], TITLE)
        self.assertEqual(rows[1][:width], NAMES)
        expected = [cut_to_bytes(c) for c in ROWS[0]]
        self.assertEqual(rows[2][:width], expected)
        self.assertTrue(all(v == "" for v in rows[3]))  # row 1 of the list was not taken
        self.assertEqual(rows[4][:width], [cut_to_bytes(c) for c in ROWS[2]])
        self.assertTrue(all(v == "" for v in rows[5]))
        self.assertEqual(rows[6][0], COMMENTS)
        self.assertEqual(len(rows), 7)
        # The long path comes back as its whole characters within 255 bytes.
        self.assertEqual(rows[4][1], "C:\\" + "文" * 126)

    def test_spreadsheet_without_names_and_shifted(self):
        rows = self.sheet_rows("shifted.xls")
        self.assertEqual(rows[0][0], "标题")
        self.assertEqual(rows[1][0], "")
        self.assertEqual(rows[1][1:1 + len(NAMES)], ROWS[0])
        self.assertEqual(rows[3][2], "C:\\" + "文" * 126)
        self.assertEqual(rows[5][0], COMMENTS)

    def test_delimited_texts(self):
        for name, sep in (("comma.txt", ","), ("semicolon.txt", ";"), ("tab.txt", "\t")):
            with self.subTest(name):
                with open(self.path(name), "rb") as f:
                    data = f.read().decode("gbk")
                self.assertTrue(data.endswith("\r\n\r\n"))  # the file ends with an empty line
                got = list(csv.reader(io.StringIO(data, newline=""), delimiter=sep))
                self.assertEqual(got, [NAMES] + [ROWS[r] for r in TAKEN] + [[]])

    def test_xml_passes_xmllint_and_gives_the_values_back(self):
        for name, root_tag, item_tag, rows in (("list.xml", "Items", "Item", [0, 1, 2]),
                                               ("threats.xml", "Threats", "Threat", TAKEN)):
            with self.subTest(name):
                lint = subprocess.run(["xmllint", "--noout", self.path(name)],
                                      stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
                self.assertEqual(lint.returncode, 0, lint.stdout.decode("utf-8", "replace"))
                # xmllint's own reading of the declared encoding gives the values back.
                dump = subprocess.run(["xmllint", "--encode", "UTF-8", self.path(name)],
                                      stdout=subprocess.PIPE, check=True).stdout.decode("utf-8")
                # expat reads no multi-byte encoding: the text decoded by
                # Python's strict GBK codec, without its declaration.
                with open(self.path(name), "rb") as f:
                    declaration, body = f.read().decode("gbk").split("\r\n", 1)
                self.assertEqual(declaration, '<?xml version="1.0" encoding="GBK" ?>')
                for root in (ET.fromstring(body), ET.fromstring(dump.split("\n", 1)[1])):
                    self.assertEqual(root.tag, root_tag)
                    self.assertEqual(root.get("Count"), str(len(rows)))
                    items = list(root)
                    self.assertEqual(len(items), len(rows))
                    # The first title's row count is no part of its name.
                    attributes = ["名称", "路径", "状态", "状态_2", "Column5"]
                    for item, r in zip(items, rows):
                        self.assertEqual(item.tag, item_tag)
                        self.assertEqual([item.get(a) for a in attributes], ROWS[r])


def main(command):
    ExportReaders.command = command
    unittest.main(module=__name__, argv=[sys.argv[0]])
