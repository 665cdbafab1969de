#!/usr/bin/env python3
"""The pending-threat list file under Wine, written and read by Python's
struct codec (tests/actions/stores_test.py): five records with Chinese paths
written here become the pending window's five rows at its first activation
(PendingWindow.RecordsFillTheListOnTheFirstActivationOnly), and the list the
program saves from three threats, one quarantined, holds the two unhandled
ones; with all handled it holds none
(PendingWindow.SavesTheUnhandledThreatsForTheNextStart)."""
import os
import struct
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "actions"))
from stores_test import PENDING, read_store, write_store  # noqa: E402

FILES = ["C:\\下载\\一.exe", "C:\\下载\\二.exe", "D:\\游戏\\三.exe", "D:\\游戏\\四.exe",
         "E:\\五.exe"]


def record(path):
    r = {f: (0 if k == "I" else False if k == "B" else 0.0 if k == "D" else "")
         for f, k in PENDING}
    r.update(File=path, FullFileInfo=path, ThreatName="Trojan.Agent.kx", FileType=2, Index=7,
             ScanContent=7, ScannedTime=45000.5, SavedFlag=True)
    return r


def run(name, folder):
    env = dict(os.environ, KORVANTA_PENDING_DIR="Z:" + folder.replace("/", "\\"))
    tests = os.path.join(os.environ["KORVANTA_BUILD"], "tests", "windows_tests.exe")
    subprocess.run([os.environ["KORVANTA_WINE_RUN"], tests, "--gtest_brief=1",
                    "--gtest_filter=PendingWindow." + name],
                   env=env, check=True, stdin=subprocess.DEVNULL, timeout=300)


class PendingThreatFile(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()

    def tearDown(self):
        self.tmp.cleanup()

    def test_five_records_written_here_become_five_rows(self):
        data = write_store({"Title": "Korvanta Pending Threat List DB", "Version": "3.0",
                            "SavedTime": "2026-12-14 01:00:00",
                            "Items": [record(f) for f in FILES]}, PENDING)
        with open(os.path.join(self.tmp.name, "KorvantaPendingThreatList.dat"), "wb") as f:
            f.write(data)
        run("RecordsFillTheListOnTheFirstActivationOnly", self.tmp.name)

    def test_saved_list_holds_the_unhandled_threats(self):
        run("SavesTheUnhandledThreatsForTheNextStart", self.tmp.name)
        with open(os.path.join(self.tmp.name, "saved-2.dat"), "rb") as f:
            data = f.read()
        s = read_store(data, PENDING)
        self.assertEqual(data[-4:], struct.pack("<i", 2))  # the record count
        self.assertEqual((s["Title"], s["Version"]), ("Korvanta Pending Threat List DB", "3.0"))
        self.assertEqual([i["File"] for i in s["Items"]], ["C:\\下载\\一.exe", "D:\\游戏\\三.exe"])
        self.assertEqual([i["ThreatScanMethod"] for i in s["Items"]], [0, 1])
        self.assertTrue(all(i["ThreatStatus"] == 0 and i["SavedFlag"] for i in s["Items"]))
        self.assertEqual(s["Items"][0]["ThreatName"], "Trojan.木马.a")
        with open(os.path.join(self.tmp.name, "saved-0.dat"), "rb") as f:
            data = f.read()
        self.assertEqual(read_store(data, PENDING)["Items"], [])
        self.assertEqual(data[-4:], struct.pack("<i", 0))


if __name__ == "__main__":
    unittest.main()
