#!/usr/bin/env python3
"""What the protection controller leaves on disk, read with outside readers.

The controller's Wine tests run in a prefix of their own that this script
keeps until it has read the files they hand over (KORVANTA_PROTECTION_KEEP):
- pause method 10: "RealtimeShield.EnableShield" reads "0" with configparser
  (the settings file is GBK text);
- a stop: the history file, decoded by the host tool kvstore, holds one entry
  "实时保护停止" of kind 1 with action 1 and no detail lines.
"""
import configparser
import json
import os
import subprocess
import unittest

SOURCE = os.environ["KORVANTA_SOURCE"]
BUILD = os.environ["KORVANTA_BUILD"]
HOST_BIN = os.environ["KORVANTA_HOST_BIN"]
OWN_PREFIX = os.path.join(SOURCE, "tools", "wine-own-prefix")
WINE_RUN = os.path.join(SOURCE, "tools", "wine-run")
NAME = "protection-files"
KEEP = r"C:\kvkeep" + "\\"


class ProtectionFiles(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        made = subprocess.run([OWN_PREFIX, "--name", NAME, "--copy", "bin/KorvantaShield.exe",
                               "--copy", "tests/protection_tests.exe", "--make", BUILD],
                              capture_output=True, text=True, timeout=600)
        assert made.returncode == 0, made.stderr
        cls.prefix = made.stdout.strip().splitlines()[-1]
        cls.keep = os.path.join(cls.prefix, "drive_c", "kvkeep")
        os.makedirs(cls.keep, exist_ok=True)
        env = dict(os.environ, WINEPREFIX=cls.prefix, KORVANTA_PROTECTION_KEEP=KEEP)
        try:
            cls.run_result = subprocess.run(
                [WINE_RUN, r"C:\korvanta\tests\protection_tests.exe", "--gtest_brief=1",
                 "--gtest_filter=ShieldController.PauseTable:"
                 "ShieldController.StopWritesHistoryAndTellsTheTrayInOrder"],
                cwd=os.path.join(cls.prefix, "drive_c", "korvanta"), env=env,
                capture_output=True, timeout=900)
        except BaseException:
            cls.tearDownClass()
            raise

    @classmethod
    def tearDownClass(cls):
        subprocess.run([OWN_PREFIX, "--name", NAME, "--remove", BUILD], timeout=300)

    def test_0_controller_tests_passed(self):
        self.assertEqual(self.run_result.returncode, 0,
                         self.run_result.stdout.decode("utf-8", "replace"))

    def test_switch_off_saves_enable_shield_0(self):
        parser = configparser.ConfigParser(interpolation=None, strict=False)
        parser.optionxform = str
        with open(os.path.join(self.keep, "Korvanta.cfg"), encoding="gbk") as f:
            parser.read_file(f)
        self.assertEqual(parser["Korvanta"]["RealtimeShield.EnableShield"], "0")

    def test_stop_entry_in_history(self):
        out = subprocess.run([os.path.join(HOST_BIN, "kvstore"), "dump", "history",
                              os.path.join(self.keep, "history.dat")],
                             capture_output=True, text=True, timeout=60)
        self.assertEqual(out.returncode, 0, out.stderr)
        entries = json.loads(out.stdout)["Entries"]
        self.assertEqual([(e["Title"], e["Kind"], e["Action"], e["Details"]) for e in entries],
                         [("实时保护停止", 1, 1, [])])


if __name__ == "__main__":
    unittest.main()
