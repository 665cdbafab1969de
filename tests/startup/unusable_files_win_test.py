#!/usr/bin/env python3
"""Korvanta.exe under Wine with files it cannot use as they are, seen from outside.

- A report path on the command line never replaces a file of the program:
  "/SaveReport=Korvanta.cfg" (in any letter case), the program itself by its
  whole path, and "/RepairReport=..\\unrar.dll" end with exit status 5, a
  forced log line, and the files as they were; an earlier report is replaced.
- A 50 MB garbage settings file is set aside whole as "Korvanta.cfg.bad": the
  main window shows within the start's usual time, and the user is told.
- A quarantine list another program holds (opened with no sharing) at the
  start is neither emptied nor replaced: the user is told, and after it is
  let go, a scan's quarantine keeps its records beside the new one (the
  records read with kvstore).
- Every store the start reads, damaged (bytes that make no record, a history
  cut short behind its index), is kept as "<name>.bad" and told on screen, in
  a message box that waits to be read; the history's new entries do not show
  twice.
- A store found damaged later in the run (a quarantine list held at the
  start, read back at the next quarantine) is told then, in a box of its own.
"""
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from headless_win_test import (BUILD, FIXTURES, KVSTORE, WINE_RUN, ProgramFolder, read_ini,  # noqa: E402
                               read_log, run, win)

DRIVER = os.path.join(BUILD, "tests", "startup_helpers", "startup_driver.exe")
HOLDER = os.path.join(BUILD, "tests", "inspection_helper", "proc_helper.exe")
CLEAN = os.path.join(FIXTURES, "headless_tree", "clean.txt")
EICAR = os.path.join(FIXTURES, "headless_tree", "eicar.com")
REFUSED = 5
TITLE = "澄岚工坊－卫犀(Korvanta)"


def read(path):
    with open(path, "rb") as f:
        return f.read()


def wait_for(test, condition, what, seconds=120):
    deadline = time.time() + seconds
    while not condition():
        test.assertLess(time.time(), deadline, what)
        time.sleep(0.2)


def quarantine_ids(path):
    out = subprocess.run([KVSTORE, "dump", "quarantine", path], capture_output=True, timeout=60)
    if out.returncode != 0:
        return None
    return [r["guid"] for r in json.loads(out.stdout)["Items"]]


class UnusableFiles(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        subprocess.run([WINE_RUN, "--start"], check=True, timeout=300)

    def setUp(self):
        self.prog = ProgramFolder(prefix="kvunusable")
        self.started = []

    def tearDown(self):
        for p in self.started:
            if p.poll() is None:
                p.kill()
        # The programs run under Wine apart from the wrappers started here:
        # every process whose command line names the test's folder is ended.
        subprocess.run(["pkill", "-KILL", "-f", os.path.basename(self.prog.path)], timeout=30)
        self.prog.remove()

    def start(self, *arguments):
        p = subprocess.Popen([WINE_RUN, self.prog.exe, *arguments], stdout=subprocess.DEVNULL,
                             stderr=subprocess.DEVNULL)
        self.started.append(p)
        return p

    def told(self, *paths, seconds=120):
        """The message boxes the program shows until every path was named in
        one; answers each and gives their texts."""
        texts = []
        deadline = time.time() + seconds
        while not all(any(p in t for t in texts) for p in paths):
            left = int(deadline - time.time())
            self.assertGreater(left, 0, "not told: %s\n%s" % (
                [p for p in paths if not any(p in t for t in texts)], texts))
            out = subprocess.run([WINE_RUN, DRIVER, "answer", TITLE, "ok", str(left)],
                                 stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                                 timeout=left + 60)
            if out.returncode == 0:
                texts.append(out.stdout.decode("utf-8", "replace").replace("\r", ""))
        return texts

    def quarantine_every_threat(self):
        cfg = os.path.join(self.prog.config, "Korvanta.cfg")
        keys = b"".join(b"SystemScan.%d.FoundAction=3\r\n" % level for level in range(1, 5))
        text = read(cfg)
        self.assertTrue(text.startswith(b"[Korvanta]\r\n"))
        with open(cfg, "wb") as f:
            f.write(text.replace(b"[Korvanta]\r\n", b"[Korvanta]\r\n" + keys, 1))

    def hold(self, path):
        """Another program holds the file open, sharing nothing, until its
        input is closed."""
        holder = subprocess.Popen([WINE_RUN, HOLDER, "hold-existing", win(path)],
                                  stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                  stderr=subprocess.DEVNULL)
        self.started.append(holder)
        self.assertTrue(holder.stdout.readline().startswith(b"ready"))
        return holder

    def first_start(self):
        out = run(self.prog.exe, "/Scan=" + win(CLEAN), "/SaveReport=" + win(
            os.path.join(self.prog.path, "first.txt")))
        self.assertEqual(out.returncode, 0, read_log(self.prog.config))

    def test_1_report_paths_never_replace_the_programs_files(self):
        self.first_start()
        unrar = os.path.join(self.prog.path, "unrar.dll")
        program = read(self.prog.exe)
        dll = read(unrar) if os.path.exists(unrar) else None
        for report in ("Korvanta.cfg", "KORVANTA.CFG", win(self.prog.exe),
                       win(self.prog.path) + "\\.\\KorvantaData\\..\\Korvanta.exe"):
            out = run(self.prog.exe, "/Scan=" + win(CLEAN), "/SaveReport=" + report)
            self.assertEqual(out.returncode, REFUSED, report)
            # Still the settings file: keys, no report lines.
            settings = read_ini(os.path.join(self.prog.config, "Korvanta.cfg"))
            self.assertIn("UsageTimes", settings)
            self.assertNotIn(b"Scanned:", read(os.path.join(self.prog.config, "Korvanta.cfg")))
            self.assertEqual(read(self.prog.exe), program)
        self.assertEqual(read_log(self.prog.config).count("refused: the report would replace"), 4)
        if dll is None:
            with open(unrar, "wb") as f:
                f.write(b"MZ stands for the library")
            dll = read(unrar)
        out = run(self.prog.exe, "/Repair=info", "/RepairReport=..\\unrar.dll")
        self.assertEqual(out.returncode, REFUSED)
        self.assertEqual(read(unrar), dll)
        self.assertIn("unrar.dll", read_log(self.prog.config).split("refused: the report would")[-1])
        # A new report there, and an earlier report replaced, are written.
        for _ in range(2):
            out = run(self.prog.exe, "/Scan=" + win(CLEAN), "/SaveReport=again.txt")
            self.assertEqual(out.returncode, 0, read_log(self.prog.config))
        self.assertIn(b"Scanned:1", read(os.path.join(self.prog.config, "again.txt")))

    def test_2_a_garbage_settings_file_is_set_aside_and_the_window_shows(self):
        self.first_start()
        cfg = os.path.join(self.prog.config, "Korvanta.cfg")
        line = b"[Korvanta]\r\n" + b"".join(b"Key%d=%s\r\n" % (i, os.urandom(8).hex().encode())
                                             for i in range(1000))
        garbage = (line * (50 * 1024 * 1024 // len(line) + 1))[:50 * 1024 * 1024]
        with open(cfg, "wb") as f:
            f.write(garbage)
        began = time.time()
        self.start("/DebugMode")
        # The start-up actions tell it once the main window shows.
        self.told(win(cfg) + ".bad", seconds=90)
        shown = time.time() - began
        out = subprocess.run([WINE_RUN, DRIVER, "close", "KorvantaMain", "60"], capture_output=True,
                             timeout=300)
        self.assertEqual(out.returncode, 0, read_log(self.prog.config)[-3000:])
        self.assertEqual(read(cfg + ".bad"), garbage)
        self.assertLess(os.path.getsize(cfg), 1024 * 1024)
        log = read_log(self.prog.config)
        self.assertIn("Korvanta.cfg.bad", log)
        print("main window after %.1f s" % shown, file=sys.stderr)

    def test_3_a_quarantine_list_held_at_the_start_loses_no_record(self):
        self.first_start()
        sample = tempfile.mkdtemp(dir=BUILD)
        try:
            os.makedirs(os.path.join(sample, "threats"))
            for n in (1, 2):
                with open(os.path.join(sample, "threats", "病毒%d.exe" % n), "wb") as f:
                    f.write(b"MZ sample %d" % n)
            subprocess.run([KVSTORE, "sample", "quarantine", sample], check=True, timeout=60)
            listed = os.path.join(self.prog.config, "KorvantaQuarantinesEx.dat")
            shutil.copy2(os.path.join(sample, "KorvantaConfig", "KorvantaQuarantinesEx.dat"), listed)
        finally:
            shutil.rmtree(sample, ignore_errors=True)
        before = quarantine_ids(listed)
        self.assertEqual(len(before), 2)
        saved = read(listed)
        self.quarantine_every_threat()
        holder = self.hold(listed)
        self.start("/DebugMode")
        wait_for(self, lambda: "(Main.Shown)" in read_log(self.prog.config), "no main window")
        self.told(win(listed))
        log = read_log(self.prog.config)
        told = log[log.index("(Korvanta.StartupActions.Stores)") - 400:]
        self.assertIn("KorvantaQuarantinesEx.dat", told)
        holder.stdin.close()
        holder.wait(timeout=60)
        self.assertEqual(read(listed), saved)
        # A scan handed over now quarantines its threat: the list is read
        # back first, its records kept.
        threat = os.path.join(self.prog.path, "threat.com")
        shutil.copy2(EICAR, threat)
        self.assertEqual(run(self.prog.exe, "/Scan=" + win(threat), timeout=120).returncode, 0)
        wait_for(self, lambda: not os.path.exists(threat) and
                 len(quarantine_ids(listed) or []) == 3, "the threat was not quarantined")
        after = quarantine_ids(listed)
        self.assertEqual(after[:2], before)
        self.assertNotIn(after[2], before)

    def test_4_every_damaged_store_is_set_aside_and_told_on_screen(self):
        self.first_start()
        sample = tempfile.mkdtemp(dir=BUILD)
        try:
            subprocess.run([KVSTORE, "sample", "history", sample], check=True, timeout=60)
            whole = read(os.path.join(sample, "KorvantaConfig", "KorvantaHistories.dat"))
        finally:
            shutil.rmtree(sample, ignore_errors=True)
        # Cut in the first entry: the header and its index stay, the bodies go.
        cut = whole[:100000 + 20]
        junk = b"\xff" * 64  # a first text longer than the file
        damaged = {os.path.join(self.prog.config, "KorvantaHistories.dat"): cut}
        for name in ("KorvantaExcludeList.dat", "KorvantaAutoActionList.dat",
                     "KorvantaSystemChangeAutoActionList.dat", "KorvantaSchedules.dat",
                     "KorvantaShortcuts.dat", "KorvantaPendingRebootList.dat",
                     "KorvantaQuarantinesEx.dat", "KorvantaUserDB.dat"):
            damaged[os.path.join(self.prog.config, name)] = junk
        damaged[os.path.join(self.prog.path, "KorvantaData", "KorvantaCore.kex")] = junk
        for path, content in damaged.items():
            with open(path, "wb") as f:
                f.write(content)
        self.start("/DebugMode")
        texts = self.told(*(win(p) + ".bad" for p in damaged))
        for path, content in damaged.items():
            self.assertEqual(read(path + ".bad"), content, path)
        # The history starts anew: the start's own entry, once.
        out = subprocess.run([KVSTORE, "dump", "history",
                              os.path.join(self.prog.config, "KorvantaHistories.dat")],
                             capture_output=True, timeout=60)
        self.assertEqual(out.returncode, 0)
        titles = [e["Title"] for e in json.loads(out.stdout)["Entries"]]
        self.assertEqual(len(titles), len(set(titles)), titles)
        self.assertNotIn("扫描结束 0", titles)
        print("told in %d box(es)" % len(texts), file=sys.stderr)

    def test_5_a_store_found_damaged_later_is_told_then(self):
        self.first_start()
        self.quarantine_every_threat()
        listed = os.path.join(self.prog.config, "KorvantaQuarantinesEx.dat")
        junk = b"\xff" * 64
        with open(listed, "wb") as f:
            f.write(junk)
        holder = self.hold(listed)
        self.start("/DebugMode")
        self.told(win(listed))  # held: not read, kept as it is
        holder.stdin.close()
        holder.wait(timeout=60)
        # The next quarantine reads the list back, finds it damaged, keeps it
        # as ".bad" and says so while the program runs.
        threat = os.path.join(self.prog.path, "threat.com")
        shutil.copy2(EICAR, threat)
        self.assertEqual(run(self.prog.exe, "/Scan=" + win(threat), timeout=120).returncode, 0)
        self.told(win(listed) + ".bad")
        self.assertEqual(read(listed + ".bad"), junk)
        wait_for(self, lambda: len(quarantine_ids(listed) or []) == 1,
                 "the threat's record is not the new list's one")


if __name__ == "__main__":
    unittest.main(verbosity=2)
