#!/usr/bin/env python3
"""The settings file of a first start, read by Python's configparser.

kvstartup runs the program's start-up settings steps in a fresh base folder;
the file must be plain INI that configparser reads, holding the presets of
every level of both scan methods as the level table documents them.
"""
import configparser
import os
import subprocess
import tempfile
import unittest

KVSTARTUP = os.path.join(os.environ.get("KORVANTA_HOST_BIN", ""), "kvstartup")

FIELDS = [
    "ScanStrategyLevel", "Recursive", "CleanRelated", "CleanInfected", "IdentifyFileFormat",
    "ScanPEResources", "ScanPEStreams", "ScanNTFSStreams", "ScanHiddenObject",
    "UseDavazezDetect", "SelfExtractExe", "PackagePassword", "ProvocativeHeuristic",
    "IncludeEML", "IncludeMailbox", "IncludeHTMLScript", "IncludeCHM", "IncludeMSI",
    "IncludeISO", "IncludeShortcut", "IgnoreCorruptedFile", "IgnorePackedFile",
    "IdentifyUnknownPackedPE", "AddCorruptedFileToExclude", "MaxPackageDepth",
    "PackageLargestFileSize", "MD5LargestFileSize", "FoundAction", "FailedAction",
    "ThreatUnifiedTypes",
]

# The level table: level 1, level 2 on-demand, level 2 real-time, level 3, level 4.
ON, OFF = "1", "0"
TABLE = {
    "Recursive": [ON, ON, ON, ON, ON],
    "CleanRelated": [ON, OFF, OFF, ON, ON],
    "CleanInfected": [ON, ON, ON, ON, ON],
    "IdentifyFileFormat": [OFF, ON, ON, ON, ON],
    "ScanPEResources": [OFF, ON, ON, ON, ON],
    "ScanPEStreams": [OFF, ON, ON, ON, ON],
    "ScanNTFSStreams": [OFF, ON, ON, ON, ON],
    "ScanHiddenObject": [OFF, ON, ON, ON, ON],
    "UseDavazezDetect": [ON, ON, ON, ON, ON],
    "SelfExtractExe": [OFF, ON, ON, ON, ON],
    "PackagePassword": [OFF, OFF, OFF, OFF, ON],
    "ProvocativeHeuristic": ["0", "67", "67", "55", "42"],
    "IncludeEML": [OFF, ON, ON, ON, ON],
    "IncludeMailbox": [OFF, OFF, OFF, ON, ON],
    "IncludeHTMLScript": [OFF, OFF, OFF, ON, ON],
    "IncludeCHM": [OFF, ON, OFF, ON, ON],
    "IncludeMSI": [OFF, ON, OFF, ON, ON],
    "IncludeISO": [OFF, OFF, OFF, ON, ON],
    "IncludeShortcut": [OFF, OFF, OFF, ON, ON],
    "IgnoreCorruptedFile": [ON, ON, ON, OFF, OFF],
    "IgnorePackedFile": [ON, ON, ON, OFF, OFF],
    "IdentifyUnknownPackedPE": [OFF, OFF, OFF, ON, ON],
    "AddCorruptedFileToExclude": [ON, ON, ON, ON, ON],
    "PackageLargestFileSize": ["0", "150", "20", "300", "450"],
    "MD5LargestFileSize": ["26", "26", "10", "50", "26"],
    "MaxPackageDepth": ["0", "5", "5", "8", "50"],
    "FailedAction": ["2", "2", "2", "2", "2"],
    "ThreatUnifiedTypes": ["7", "7", "7", "15", "15"],
}


def expected(method, level, field):
    if field == "ScanStrategyLevel":
        return str(level)
    if field == "FoundAction":
        return "3" if method == "RealtimeShield" and level >= 2 else "0"
    column = {1: 0, 2: 1 if method == "SystemScan" else 2, 3: 3, 4: 4}[level]
    return TABLE[field][column]


def start(base, *arguments):
    out = subprocess.run([KVSTARTUP, "start", base + "/", *arguments], check=True,
                         capture_output=True, text=True).stdout.strip()
    return out.replace("\\", "/")


def read(path):
    parser = configparser.ConfigParser(interpolation=None)
    parser.optionxform = str  # keys keep their case
    with open(path, encoding="gbk") as f:
        parser.read_file(f)
    return parser["Korvanta"]


class FirstStart(unittest.TestCase):
    def test_first_start_file_holds_both_methods_presets(self):
        with tempfile.TemporaryDirectory() as base:
            path = start(base)
            self.assertEqual(path, base + "/KorvantaConfig/Korvanta.cfg")
            s = read(path)
            self.assertEqual(s["UsageTimes"], "1")
            self.assertEqual(s["MainVersion"], "1.0.0")
            self.assertEqual(s["SystemScanStrategyLevel"], "2")
            self.assertEqual(s["RealtimeShieldStrategyLevel"], "2")
            for method in ("SystemScan", "RealtimeShield"):
                for level in range(1, 5):
                    for field in FIELDS:
                        key = "%s.%d.%s" % (method, level, field)
                        self.assertIn(key, s)
                        self.assertEqual(s[key], expected(method, level, field), key)
            self.assertEqual(len([k for k in s if k.count(".") == 2]), 2 * 4 * len(FIELDS))
            for folder in ("KorvantaData", "Submit", "Quarantine"):
                self.assertTrue(os.path.isdir(os.path.join(base, folder)), folder)

            # The second start counts on and leaves a changed level alone.
            with open(path, encoding="gbk") as f:
                content = f.read()
            with open(path, "w", encoding="gbk") as f:
                f.write(content.replace("SystemScan.3.ProvocativeHeuristic=55",
                                        "SystemScan.3.ProvocativeHeuristic=12"))
            s = read(start(base))
            self.assertEqual(s["UsageTimes"], "2")
            self.assertEqual(s["SystemScan.3.ProvocativeHeuristic"], "12")

    def test_command_line_switches_shape_the_first_presets(self):
        with tempfile.TemporaryDirectory() as base:
            s = read(start(base, "/nopeRESOURCES"))
            for method in ("SystemScan", "RealtimeShield"):
                for level in range(1, 5):
                    self.assertEqual(s["%s.%d.ScanPEResources" % (method, level)], "0")
                    self.assertEqual(s["%s.%d.ScanPEStreams" % (method, level)],
                                     expected(method, level, "ScanPEStreams"))

    def test_older_file_beside_the_program_is_moved_and_migrated(self):
        with tempfile.TemporaryDirectory() as base:
            with open(os.path.join(base, "Korvanta.cfg"), "w", encoding="gbk") as f:
                f.write("[Korvanta]\nUsageTimes=41\nUpdateCheckServerSpeed=1\n"
                        "UpdateCheckServerSpeedVersion=abc\nSystemScanStrategyLevel=3\n"
                        "QuarantinePath=%s/隔离区/\n" % base)
            s = read(start(base))
            self.assertFalse(os.path.exists(os.path.join(base, "Korvanta.cfg")))
            self.assertEqual(s["UsageTimes"], "42")
            self.assertEqual(s["UpdateCheckServerSpeed"], "0")
            self.assertEqual(s["UpdateCheckServerSpeedVersion"], "1")
            self.assertEqual(s["SystemScanStrategyLevel"], "3")
            self.assertNotIn("SystemScan.2.Recursive", s)
            self.assertIn("RealtimeShield.2.Recursive", s)
            self.assertTrue(os.path.isdir(os.path.join(base, "隔离区")))


if __name__ == "__main__":
    unittest.main()
