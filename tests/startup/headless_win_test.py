#!/usr/bin/env python3
"""Korvanta.exe under Wine, driven from outside.

One script, run in order: the single-instance mutex is per Wine prefix, so
these runs must not overlap each other.
- tools/scan of a tree holding the EICAR test file and archives of it: one
  block per file with the report's line texts, "Scanned:" equal to the file
  count, and a threat block with "Full Path:" for each copy, archives included.
- A read-only program folder: configuration and data folders under the
  temporary folder.
- The settings file of a first start, read by configparser: both scan
  methods' presets for every level.
- A second instance with "/Scan=" hands its line over and ends; another
  program handing over a line is logged and ignored, whatever sender window
  it names.
- A missing database in a headless run: no window, a forced log line, the end.
- "/Uninstall" in a headless run asks nobody and removes nothing.
- "MainVersion" of a first start is the program's version resource (pefile).
- The EICAR test file dropped into the data or configuration folder (the data
  folder under the temporary folder included) is reported there, and so is
  every copy of it: only the files the program ships are its own.
- A "~KorvantaUpdate.bat" found at start-up runs at the exit only when its
  MD5 (Python's hashlib) is the one the settings keep; another is logged and
  stays unrun.
- A program that only the behaviour heuristic finds (mingw-built imports of
  a keyboard logger and injector) is reported by the headless scan.
- A report never replaces a file of the program's folders by another name
  (a hard link, a link to its folder).
"""
import configparser
import glob
import hashlib
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

try:
    import pefile
except ImportError:  # the Debian module sits beside the system interpreter
    sys.path.append('/usr/lib/python3/dist-packages')
    import pefile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from settings_file_test import FIELDS, expected  # noqa: E402

SOURCE = os.environ["KORVANTA_SOURCE"]
BUILD = os.environ["KORVANTA_BUILD"]
FIXTURES = os.path.join(os.environ["KORVANTA_FIXTURES"], "startup")
WINE_RUN = os.environ.get("KORVANTA_WINE_RUN", os.path.join(SOURCE, "tools", "wine-run"))
BIN = os.path.join(BUILD, "bin")
KVSTORE = os.path.join(os.environ.get("KORVANTA_HOST_BIN", ""), "kvstore")
DRIVER = os.path.join(BUILD, "tests", "startup_helpers", "startup_driver.exe")
DB_FILES = ["KorvantaCore.kcb", "KorvantaCore.ktf", "KorvantaExtension.ktf", "KorvantaFix.ktf",
            "KorvantaUpdate.ktf"]


def win(path):
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def run(program, *arguments, timeout=180):
    return subprocess.run([WINE_RUN, program, *arguments], capture_output=True, timeout=timeout)


def read_ini(path):
    parser = configparser.ConfigParser(interpolation=None, strict=False)
    parser.optionxform = str
    with open(path, encoding="gbk") as f:
        parser.read_file(f)
    return parser["Korvanta"]


def read_log(folder):
    path = os.path.join(folder, "KorvantaLog.txt")
    if not os.path.exists(path):
        return ""
    with open(path, encoding="gbk", errors="replace") as f:
        return f.read()


def blocks(report):
    """The report's blocks by file, and the summary's numbers."""
    found = {}
    for m in re.finditer(r"File:(.*)\r\n((?:.*\r\n)*?)-{40}\r\n\r\n", report):
        found[m.group(1)] = m.group(2)
    summary = re.search(r"Scanned:(\d+)\r\nThreats:(\d+)\r\nTotal Time:[0-9.]+\((\d+) secs\)\r\n"
                        r"\*{40}\r\n\r\n\r\n\r\n$", report)
    return found, summary


class ProgramFolder:
    """A private copy of the program folder, with or without the database."""

    def __init__(self, database=True, prefix="kvprog"):
        self.path = tempfile.mkdtemp(prefix=prefix, dir=BUILD)
        skip = set() if database else set(DB_FILES)
        for name in os.listdir(BIN):
            src = os.path.join(BIN, name)
            if os.path.isfile(src) and name not in skip:
                shutil.copy2(src, self.path)
        self.exe = os.path.join(self.path, "Korvanta.exe")
        self.config = os.path.join(self.path, "KorvantaConfig")

    def remove(self):
        subprocess.run(["chattr", "-R", "-i", self.path], capture_output=True)
        shutil.rmtree(self.path, ignore_errors=True)


def wine_temp_folder():
    """The program's temporary folder: its Unix path and the name Windows gives it."""
    out = subprocess.run([WINE_RUN, "cmd", "/c", "echo", "%TEMP%"], capture_output=True,
                         timeout=120).stdout.decode("gbk", "replace").strip()
    winepath = shutil.which("winepath") or "/usr/lib/wine/winepath"
    unix = subprocess.run([winepath, "-u", out], capture_output=True,
                          env=dict(os.environ, WINEPREFIX=os.path.join(BUILD, "wineprefix")),
                          timeout=120).stdout.decode().strip()
    return unix, out


class Headless(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        subprocess.run([WINE_RUN, "--start"], check=True, timeout=300)

    def test_1_tools_scan_report(self):
        tree = os.path.join(FIXTURES, "headless_tree")
        files = [os.path.join(d, f) for d, _, fs in os.walk(tree) for f in fs]
        with tempfile.TemporaryDirectory(dir=BUILD) as work:
            report_path = os.path.join(work, "report.txt")
            out = subprocess.run([os.path.join(SOURCE, "tools", "scan"), tree, report_path],
                                 capture_output=True, timeout=900)
            self.assertEqual(out.returncode, 0, out.stderr.decode(errors="replace"))
            with open(report_path, "rb") as f:
                report = f.read().decode("gbk")
        # tools/scan prints the report it wrote.
        self.assertEqual(out.stdout.decode(), report.replace("\r", ""))
        found, summary = blocks(report)
        self.assertTrue(summary, report)
        self.assertEqual(int(summary.group(1)), len(files))
        self.assertEqual(sorted(found), sorted(win(f) for f in files))
        for name, block in found.items():
            lines = block.split("\r\n")[:-1]
            self.assertTrue(lines[0].startswith("Threat:"), block)
            self.assertTrue(lines[-1].startswith("Time Ellapsed:"), block)
            if "Full Path:" in block:
                self.assertEqual([l.split(":")[0] for l in lines],
                                 ["Threat", "Full Path", "Risks", "Stream Index", "Stream Type",
                                  "Time Ellapsed"], block)
            else:
                self.assertEqual(lines[0], "Threat:(NOT VIRUS)", block)
                self.assertEqual(len(lines), 2, block)
        threats = {os.path.relpath(f, tree) for f in files
                   if "Full Path:" in found[win(f)]}
        self.assertEqual(int(summary.group(2)), len(threats))
        # The EICAR file itself, its copy under a Chinese name, and the archives.
        self.assertEqual(threats, {"eicar.com", os.path.join("sub", "样本.com"), "eicar.zip",
                                   "eicar.com.gz", "eicar.tar"})
        self.assertIn("->", found[win(os.path.join(tree, "eicar.zip"))])

    def test_2_read_only_program_folder_uses_the_temporary_folder(self):
        temp, temp_win = wine_temp_folder()
        self.assertTrue(os.path.isdir(temp), temp)
        data = os.path.join(temp, "KorvantaData")
        config = os.path.join(temp, "KorvantaConfig")
        shutil.rmtree(data, ignore_errors=True)
        shutil.rmtree(config, ignore_errors=True)
        prog = ProgramFolder()
        try:
            # The database where an earlier start on a writable folder put it,
            # and the EICAR test file that somebody dropped beside it.
            os.makedirs(data)
            for name in DB_FILES:
                shutil.copy2(os.path.join(BIN, name), data)
            shutil.copy2(os.path.join(FIXTURES, "headless_tree", "eicar.com"), data)
            before = sorted(os.listdir(prog.path))
            if os.geteuid() == 0:
                subprocess.run(["chattr", "+i", prog.path], check=True)
            else:
                os.chmod(prog.path, 0o555)
            tree = os.path.join(FIXTURES, "headless_tree", "sub")
            report = os.path.join(temp, "ro-report.txt")
            # By the name Windows gives it: the Unix path's own drive form runs
            # through "dosdevices\c:", which reads as a stream name.
            out = run(prog.exe, "/Scan=" + win(tree) + "\\",
                      "/SaveReport=" + temp_win + "\\ro-report.txt")
            self.assertEqual(out.returncode, 0, read_log(config))
            self.assertTrue(os.path.isfile(report))
            # The dropped file is not one of the program's: its copy is reported.
            with open(report, "rb") as f:
                found, _ = blocks(f.read().decode("gbk"))
            self.assertIn("Full Path:", found[win(os.path.join(tree, "样本.com"))])
            self.assertEqual(sorted(os.listdir(prog.path)), before)  # no probe, no folders
            self.assertTrue(os.path.isfile(os.path.join(config, "Korvanta.cfg")))
            self.assertTrue(os.path.isfile(os.path.join(data, "KorvantaCore.kcb")))
        finally:
            prog.remove()
            shutil.rmtree(data, ignore_errors=True)
            shutil.rmtree(config, ignore_errors=True)

    def test_3_first_start_settings_file(self):
        prog = ProgramFolder()
        try:
            report = os.path.join(prog.path, "r.txt")
            out = run(prog.exe, "/Scan=" + win(os.path.join(FIXTURES, "headless_tree", "clean.txt")),
                      "/SaveReport=" + win(report))
            self.assertEqual(out.returncode, 0, read_log(prog.config))
            # The database moved into the data folder; the probe file is gone.
            self.assertTrue(os.path.isfile(os.path.join(prog.path, "KorvantaData", "KorvantaCore.kcb")))
            self.assertFalse(os.path.exists(os.path.join(prog.path, "KorvantaCore.kcb")))
            self.assertFalse(os.path.exists(os.path.join(prog.path, "~tmp.~cfg")))
            s = read_ini(os.path.join(prog.config, "Korvanta.cfg"))
            self.assertEqual(s["UsageTimes"], "1")
            # The version text: major, two-digit minor, ".0.", revision.
            pe = pefile.PE(prog.exe, fast_load=True)
            pe.parse_data_directories([pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_RESOURCE"]])
            fixed = pe.VS_FIXEDFILEINFO[0]
            self.assertEqual(s["MainVersion"], "%d.%02d.0.%d" % (
                fixed.FileVersionMS >> 16, fixed.FileVersionMS & 0xFFFF, fixed.FileVersionLS & 0xFFFF))
            self.assertEqual(s["SystemScanStrategyLevel"], "2")
            self.assertEqual(s["RealtimeShieldStrategyLevel"], "2")
            # A headless run ends cleanly: the next start has no crash to report.
            self.assertEqual(s["SafeExit"], "1")
            for method in ("SystemScan", "RealtimeShield"):
                for level in range(1, 5):
                    for field in FIELDS:
                        key = "%s.%d.%s" % (method, level, field)
                        self.assertEqual(s.get(key), expected(method, level, field), key)
            # A bare report name lands in the configuration folder.
            out = run(prog.exe, "/Scan=" + win(os.path.join(FIXTURES, "headless_tree", "clean.txt")),
                      "/SaveReport=bare.txt")
            self.assertEqual(out.returncode, 0)
            self.assertTrue(os.path.isfile(os.path.join(prog.config, "bare.txt")))
            self.assertEqual(read_ini(os.path.join(prog.config, "Korvanta.cfg"))["UsageTimes"], "2")
        finally:
            prog.remove()

    def test_4_second_instance_hands_over_and_ends(self):
        prog = ProgramFolder()
        first = None
        try:
            first = subprocess.Popen([WINE_RUN, prog.exe, "/DebugMode"],
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            deadline = time.time() + 120
            while "(Main.Shown)" not in read_log(prog.config):
                self.assertIsNone(first.poll(), read_log(prog.config))
                self.assertLess(time.time(), deadline, "the first instance shows no window")
                time.sleep(0.5)
            target = os.path.join(FIXTURES, "headless_tree", "sub") + "/"
            second = run(prog.exe, "/Scan=" + win(target), timeout=60)
            self.assertEqual(second.returncode, 0)
            deadline = time.time() + 30
            while "(Main.HandOver)" not in read_log(prog.config) and time.time() < deadline:
                time.sleep(0.5)
            log = read_log(prog.config)
            entry = log[log.index("(Main.HandOver)") - 200:log.index("(Main.HandOver)")]
            self.assertIn(win(target), entry)
            self.assertIsNone(first.poll())  # the first instance runs on
            # The first instance scans the handed-over folder as a run of its own.
            history = os.path.join(prog.config, "KorvantaHistories.dat")
            deadline = time.time() + 90
            titles = []
            while time.time() < deadline:
                if os.path.exists(history):
                    out = subprocess.run([KVSTORE, "dump", "history", history],
                                         capture_output=True, timeout=60)
                    if out.returncode == 0:
                        titles = [e["Title"] for e in json.loads(out.stdout)["Entries"]]
                        if "扫描结束:自定义目标" in titles:
                            break
                time.sleep(0.5)
            self.assertIn("扫描结束:自定义目标", titles)
            # Another program hands a line over as a second instance does:
            # naming no sender, a window of its own, or the main window
            # itself. Each is logged and ignored while it is handled.
            other = os.path.join(FIXTURES, "headless_tree", "clean.txt")
            for sender, reason in (("none", "no sender window"),
                                   ("own", "startup_driver.exe"),
                                   ("main", "this process's own window")):
                out = run(DRIVER, "handover", "/Scan=" + win(other), sender, "60", timeout=120)
                self.assertEqual(out.returncode, 0, sender)
                log = read_log(prog.config)
                refused = [log[max(0, m.start() - 300):m.start()]
                           for m in re.finditer(re.escape("(Main.HandOver.Refused)"), log)]
                self.assertTrue([r for r in refused if reason in r], (sender, log[-3000:]))
            log = read_log(prog.config)
            handed = [log[max(0, m.start() - 200):m.start()]
                      for m in re.finditer(re.escape("(Main.HandOver)"), log)]
            self.assertFalse([h for h in handed if win(other) in h], "a foreign line was taken")
            # A second start without arguments, or with "/AutoStart" alone,
            # hands over and ends; neither starts a scan.
            for arguments in ([], ["/AutoStart"]):
                self.assertEqual(run(prog.exe, *arguments, timeout=60).returncode, 0)
            self.assertIsNone(first.poll())
            out = subprocess.run([KVSTORE, "dump", "history", history], capture_output=True,
                                 timeout=60)
            self.assertEqual([e["Title"] for e in json.loads(out.stdout)["Entries"]], titles)
            subprocess.run([WINE_RUN, "taskkill", "/im", "Korvanta.exe"], capture_output=True,
                           timeout=120)
            first.wait(timeout=60)
            self.assertEqual(read_ini(os.path.join(prog.config, "Korvanta.cfg"))["SafeExit"], "1")
        finally:
            if first and first.poll() is None:
                first.kill()
            prog.remove()

    def test_5_missing_database_headless(self):
        prog = ProgramFolder(database=False)
        try:
            report = os.path.join(prog.path, "r.txt")
            # A message box would wait for a person; the run must end on its own.
            out = run(prog.exe, "/Scan=" + win(FIXTURES), "/SaveReport=" + win(report), timeout=120)
            self.assertEqual(out.returncode, 2)
            self.assertFalse(os.path.exists(report))
            log = read_log(prog.config)
            self.assertIn("威胁数据库丢失", log)
            self.assertIn("(Main)", log)
        finally:
            prog.remove()

    def test_6_uninstall_in_a_headless_run_asks_nobody(self):
        prog = ProgramFolder()
        try:
            # A question would wait for a person until the time-out.
            out = run(prog.exe, "/Uninstall", "/SaveReport=" + win(os.path.join(prog.path, "r.txt")),
                      timeout=90)
            self.assertEqual(out.returncode, 0)
            self.assertTrue(os.path.isfile(prog.exe))
            self.assertIn("(Uninstall)", read_log(prog.config))
        finally:
            prog.remove()

    def test_7_only_the_update_batch_the_program_wrote_runs_at_the_exit(self):
        prog = ProgramFolder()
        try:
            marker = os.path.join(prog.path, "batch-ran.txt")
            batch = os.path.join(prog.path, "~KorvantaUpdate.bat")
            text = ('@echo off\r\necho ran> "%s"\r\n' % win(marker)).encode("ascii")
            for own in (False, True):
                with open(batch, "wb") as f:
                    f.write(text)
                os.makedirs(prog.config, exist_ok=True)
                digest = hashlib.md5(text).hexdigest().upper() if own else ""
                with open(os.path.join(prog.config, "Korvanta.cfg"), "wb") as f:
                    f.write(b"[Korvanta]\r\nUpdateBatchMD5=" + digest.encode("ascii") + b"\r\n")
                # An earlier batch's outcome: the start-up logs it just before
                # it looks at the waiting batch, so the exit comes after that.
                with open(os.path.join(prog.path, "~KorvantaUpdate.log"), "wb") as f:
                    f.write(b"ok")
                taken = "(Update.Batch)ok" if own else "(Update.Batch.Foreign)"
                first = subprocess.Popen([WINE_RUN, prog.exe, "/DebugMode"],
                                         stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
                try:
                    deadline = time.time() + 120
                    while not all(t in read_log(prog.config) for t in ("(Main.Shown)", taken)):
                        self.assertIsNone(first.poll(), read_log(prog.config))
                        self.assertLess(time.time(), deadline, read_log(prog.config)[-3000:])
                        time.sleep(0.5)
                    subprocess.run([WINE_RUN, "taskkill", "/im", "Korvanta.exe"],
                                   capture_output=True, timeout=120)
                    first.wait(timeout=90)
                finally:
                    if first.poll() is None:
                        first.kill()
                log = read_log(prog.config)
                if own:
                    # The exit started it: wait for what it writes.
                    deadline = time.time() + 60
                    while not os.path.exists(marker) and time.time() < deadline:
                        time.sleep(0.5)
                    self.assertTrue(os.path.exists(marker), log[-3000:])
                else:
                    self.assertTrue(os.path.exists(batch), "the foreign batch was removed")
                    self.assertFalse(os.path.exists(marker), "the foreign batch ran")
                os.remove(os.path.join(prog.config, "KorvantaLog.txt"))
        finally:
            prog.remove()

    def test_8_the_headless_heuristic_runs_with_the_shipped_rules(self):
        sample = os.path.join(FIXTURES, "headless_heuristic", "pe", "suspicious64.exe")
        self.assertTrue(os.path.isfile(sample), sample)
        prog = ProgramFolder()
        try:
            target = os.path.join(prog.path, "sample")
            os.makedirs(target)
            shutil.copy2(sample, target)
            report = os.path.join(prog.path, "r.txt")
            out = run(prog.exe, "/Scan=" + win(target) + "\\", "/SaveReport=" + win(report))
            self.assertEqual(out.returncode, 0, read_log(prog.config))
            with open(report, "rb") as f:
                text = f.read().decode("gbk")
            found, summary = blocks(text)
            self.assertTrue(summary, text)
            self.assertEqual(summary.group(2), "1", text)
            block = found[win(os.path.join(target, "suspicious64.exe"))]
            lines = block.split("\r\n")
            self.assertTrue(lines[0].startswith("Threat:Heur/Susp."), block)
            self.assertTrue(lines[1].startswith("Full Path:启发识别：Heur/Susp."), block)
            self.assertTrue(lines[1].endswith("-->>" + win(os.path.join(target, "suspicious64.exe"))),
                            block)
        finally:
            prog.remove()

    def test_9_a_file_dropped_among_the_programs_own_is_scanned_like_any_other(self):
        # The data and configuration folders hold the program's working files,
        # not its own: the EICAR test file dropped into either is reported
        # there, and so is a copy of it elsewhere.
        prog = ProgramFolder()
        try:
            eicar = os.path.join(FIXTURES, "headless_tree", "eicar.com")
            dropped = []
            for folder in ("KorvantaData", "KorvantaConfig", "elsewhere"):
                os.makedirs(os.path.join(prog.path, folder), exist_ok=True)
                dropped.append(os.path.join(prog.path, folder, "dropped.com"))
                shutil.copy2(eicar, dropped[-1])
            with tempfile.TemporaryDirectory(dir=BUILD) as work:
                report = os.path.join(work, "r.txt")
                out = run(prog.exe, "/Scan=" + win(prog.path) + "\\", "/SaveReport=" + win(report),
                          timeout=900)
                self.assertEqual(out.returncode, 0, read_log(prog.config))
                with open(report, "rb") as f:
                    found, _ = blocks(f.read().decode("gbk"))
            reported = {name for name, block in found.items() if "Full Path:" in block}
            self.assertEqual(reported, {win(p) for p in dropped})
        finally:
            prog.remove()

    def test_10_a_report_never_replaces_a_file_of_the_program_by_another_name(self):
        # A file of the program's folders reached through a hard link or a
        # link to its folder is the same file: the run is refused and the
        # file stays as it was. A file of the user's beside them is replaced
        # by the report.
        prog = ProgramFolder()
        try:
            data = os.path.join(prog.path, "KorvantaData")
            os.makedirs(data, exist_ok=True)
            own = os.path.join(data, "own.dat")
            with open(own, "wb") as f:
                f.write(b"the program's own data\r\n")
            target = os.path.join(FIXTURES, "headless_tree", "clean.txt")
            with tempfile.TemporaryDirectory(dir=BUILD) as work:
                hard = os.path.join(work, "hard link.txt")
                os.link(own, hard)
                linked = os.path.join(work, "linked")
                os.symlink(data, linked)
                names = (win(hard), win(os.path.join(linked, "own.dat")))
                for count, name in enumerate(names, 1):
                    out = run(prog.exe, "/Scan=" + win(target), "/SaveReport=" + name, timeout=180)
                    log = read_log(prog.config)
                    self.assertEqual(out.returncode, 5, (name, log[-2000:]))
                    self.assertEqual(log.count("refused: the report would replace"), count, name)
                    with open(own, "rb") as f:
                        self.assertEqual(f.read(), b"the program's own data\r\n", name)
                mine = os.path.join(work, "mine.txt")
                with open(mine, "wb") as f:
                    f.write(b"an old text of the user's")
                out = run(prog.exe, "/Scan=" + win(target), "/SaveReport=" + win(mine), timeout=180)
                self.assertEqual(out.returncode, 0, read_log(prog.config)[-2000:])
                with open(mine, "rb") as f:
                    self.assertTrue(f.read().startswith(b"File:"))
        finally:
            prog.remove()

if __name__ == "__main__":
    unittest.main()
