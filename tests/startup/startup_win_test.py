#!/usr/bin/env python3
"""Korvanta.exe's start-up services under Wine, seen from outside.

Each case starts the real program in a private copy of the program folder
(its path holds a blank) whose protection server is a stand-in that records
its arguments; a driver program answers message boxes and closes the main
window as a person would; the results are read with Wine's own reg and sc,
configparser, xmllint and ps.
- /DebugMode: the initialisation marks (w2.a) to (w2.i) in order, the
  server registered with its quoted path, the manifest deleted (Vista and
  later), "SafeExit" 1 after the window is closed.
- "SafeExit" 0 (a killed run): the next interactive start asks; Yes gives
  the safe-mode title; the clean exit writes 1. A headless start never asks.
- "SafeStartup" 0: a copy "K<hex>.exe /SafeStartup" runs, the setting reads
  1 again; a later normal start deletes a copy the setting still names, and
  never a file of another form.
- The safe-start copy takes the hand-over of a later start of the program
  file it was made from: it scans the handed-over folder.
- The safe-start copy runs although the instance mutex still exists when it
  checks (held open from outside, the first process suspended once the copy
  is there). A copy that cannot be made (a read-only program folder) is told
  in a message box, the setting stays as it was, and the start goes on.
- A start while the program asks whether to exit waits (the program held
  still meanwhile): "No" lets it hand its folder over, which is scanned;
  "Yes" lets a headless scan started meanwhile run once the program has
  ended, and write its report.
- The legacy service and its "netsvcs" entry leave; a list without it stays.
- On a Windows XP setting the manifest is written and is well-formed XML.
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
from headless_win_test import (BIN, BUILD, DB_FILES, FIXTURES, KVSTORE, WINE_RUN,  # noqa: E402
                               ProgramFolder, read_ini, read_log, run, wine_temp_folder, win)

HELPERS = os.path.join(BUILD, "tests", "startup_helpers")
DRIVER = os.path.join(HELPERS, "startup_driver.exe")
SVCHOST = r"HKLM\SOFTWARE\Microsoft\Windows NT\CurrentVersion\Svchost"
SAFE_TITLE = "(安全原因随机改变程序名)"


class Folder(ProgramFolder):
    """A program folder with a blank in its path and the stand-in server."""

    def __init__(self):
        super().__init__(prefix="kv prog ")
        shutil.copy2(os.path.join(HELPERS, "KorvantaShield.exe"), self.path)

    def settings(self):
        return read_ini(os.path.join(self.config, "Korvanta.cfg"))

    def set_keys(self, **keys):
        write_settings(self.config, **keys)

    def server_log(self):
        path = os.path.join(self.path, "shield_args.log")
        if not os.path.exists(path):
            return ""
        with open(path, encoding="utf-8", newline="") as f:
            return f.read()

    def headless(self, *extra):
        target = win(os.path.join(FIXTURES, "headless_tree", "clean.txt"))
        return run(self.exe, *extra, "/Scan=" + target,
                   "/SaveReport=" + win(os.path.join(self.path, "r.txt")), timeout=180)

    def start(self, *arguments, exe=None):
        return subprocess.Popen([WINE_RUN, exe or self.exe, *arguments],
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def drive(*arguments):
    # Its output goes to a file, and its end is what is waited for: a Wine
    # server the driver's run starts keeps the driver's output while it lives.
    # The driver's own wait is its last argument: the run is given a minute more.
    with tempfile.TemporaryFile() as out:
        code = subprocess.run([WINE_RUN, DRIVER, *arguments], stdout=out,
                              stderr=subprocess.DEVNULL, timeout=int(arguments[-1]) + 60).returncode
        out.seek(0)
        return code, out.read().decode("utf-8", "replace").strip()


def wait_for(test, condition, what, seconds=120):
    deadline = time.time() + seconds
    while not condition():
        test.assertLess(time.time(), deadline, what)
        time.sleep(0.2)


def history_titles(config):
    history = os.path.join(config, "KorvantaHistories.dat")
    if not os.path.exists(history):
        return []
    out = subprocess.run([KVSTORE, "dump", "history", history], capture_output=True, timeout=60)
    if out.returncode != 0:
        return []
    return [e["Title"] for e in json.loads(out.stdout)["Entries"]]


def write_settings(config, **keys):
    os.makedirs(config, exist_ok=True)
    lines = ["[Korvanta]"] + ["%s=%s" % kv for kv in keys.items()]
    with open(os.path.join(config, "Korvanta.cfg"), "w", encoding="gbk", newline="\r\n") as f:
        f.write("\n".join(lines) + "\n")


def reg_query(value):
    out = subprocess.run([WINE_RUN, "reg", "query", SVCHOST, "/v", value], capture_output=True,
                         timeout=120)
    m = re.search(r"%s\s+(REG_\w+)\s+(.*)" % value, out.stdout.decode("gbk", "replace"))
    return (m.group(1), m.group(2).strip()) if m else None


class Startup(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        subprocess.run([WINE_RUN, "--start"], check=True, timeout=300)

    def setUp(self):
        self.prog = Folder()
        self.started = []

    def tearDown(self):
        for p in self.started:
            if p.poll() is None:
                p.kill()
        # The programs run under Wine apart from the wrappers started here, and
        # a safe start runs a copy of its own: every process whose command
        # line names the test's folder is ended, so none outlives its test.
        subprocess.run(["pkill", "-KILL", "-f", os.path.basename(self.prog.path)], timeout=30)
        self.prog.remove()

    def interactive(self, *arguments):
        p = self.prog.start(*arguments)
        self.started.append(p)
        return p

    def test_1_debug_mode_marks_registration_manifest_clean_exit(self):
        manifest = os.path.join(self.prog.path, "Korvanta.exe.Manifest")
        with open(manifest, "w") as f:
            f.write("<assembly/>")
        p = self.interactive("/DebugMode")
        code, title = drive("close", "KorvantaMain", "120")
        self.assertEqual(code, 0, read_log(self.prog.config))
        # The caption: the title, the version, the debug mode and the cache state.
        self.assertRegex(title, r"^澄岚工坊－卫犀\(Korvanta\) [0-9.]+ \(调试模式\) \((提速|缓冲)模式\)")
        self.assertEqual(p.wait(timeout=60), 0)
        log = read_log(self.prog.config)
        marks = re.findall(r"\(w2\.[a-i]\)", log)
        self.assertEqual(marks, ["(w2.%s)" % c for c in "abcdefghi"], log)
        self.assertNotIn("(Init3)", log)
        wait_for(self, lambda: "/REGSERVER" in self.prog.server_log(), "no registration")
        # Registered once. The stand-in never offers its class, so a start
        # of protection finds no server that answers and starts it itself.
        lines = self.prog.server_log().split("\r\n")
        self.assertEqual(lines[0], "/REGSERVER", lines)
        self.assertEqual(set(lines[1:]) - {"-Embedding", ""}, set(), lines)
        self.assertFalse(os.path.exists(manifest))
        self.assertEqual(self.prog.settings()["SafeExit"], "1")

    def test_2_unclean_end_asks_and_yes_gives_safe_mode(self):
        self.prog.set_keys(SafeExit="0")
        # Headless: nobody is asked, the run ends by itself, the mark stays.
        out = self.prog.headless()
        self.assertEqual(out.returncode, 0, read_log(self.prog.config))
        self.assertEqual(self.prog.settings()["SafeExit"], "0")
        p = self.interactive()
        code, question = drive("answer", "安全模式", "yes", "120")
        self.assertEqual(code, 0)
        self.assertEqual(question.replace("\r", ""),
                         "澄岚工坊－卫犀(Korvanta)检测到您上次运行没有正确关闭。是否采用安全模式启动？\n\n"
                         "安全模式将在会自动禁用一些可能导致软件自动关闭的功能。")
        code, title = drive("close", "KorvantaMain", "120")
        self.assertEqual(code, 0)
        self.assertIn(SAFE_TITLE, title)
        self.assertEqual(p.wait(timeout=60), 0)
        self.assertEqual(self.prog.settings()["SafeExit"], "1")

    def test_3_safe_start_runs_a_copy_and_a_later_start_deletes_it(self):
        self.prog.set_keys(SafeStartup="0")
        p = self.interactive()
        self.assertEqual(p.wait(timeout=120), 0)
        s = self.prog.settings()
        self.assertEqual(s["SafeStartup"], "1")
        name = s["SafeStartFile"]
        self.assertRegex(name, r"^K[0-9A-F]{1,5}\.exe$")
        copy = os.path.join(self.prog.path, name)
        self.assertTrue(os.path.isfile(copy))
        ps = subprocess.run(["ps", "-eo", "args"], capture_output=True, text=True).stdout
        self.assertRegex(ps, re.escape(name) + r"\"? /SafeStartup")
        code, title = drive("close", "KorvantaMain", "120")
        self.assertEqual(code, 0)
        self.assertIn(SAFE_TITLE, title)
        wait_for(self, lambda: name not in subprocess.run(["ps", "-eo", "args"], capture_output=True,
                                                          text=True).stdout, "the copy runs on")
        # The copy's own run consumed the name and did not delete itself.
        self.assertEqual(self.prog.settings()["SafeStartFile"], "0")
        self.assertTrue(os.path.isfile(copy))
        # A copy that never got that far is deleted by the next normal start;
        # a name of another form is never deleted.
        other = os.path.join(self.prog.path, "notes.exe")
        shutil.copy2(copy, other)
        for stored, path, stays in ((name, copy, False), ("notes.exe", other, True)):
            self.prog.set_keys(SafeStartFile=stored)
            self.assertEqual(self.prog.headless().returncode, 0)
            self.assertEqual(os.path.exists(path), stays, stored)
            self.assertEqual(self.prog.settings()["SafeStartFile"], "0")

    def test_3b_the_safe_start_copy_takes_the_programs_hand_over(self):
        self.prog.set_keys(SafeStartup="0")
        p = self.interactive()
        self.assertEqual(p.wait(timeout=120), 0)
        name = self.prog.settings()["SafeStartFile"]
        code, image = drive("program", "120")
        self.assertEqual(code, 0, "the copy shows no main window")
        self.assertEqual(image.split("\\")[-1], name)
        # A later start of the program hands its line over to the copy and ends.
        target = os.path.join(FIXTURES, "headless_tree", "sub") + "/"
        self.assertEqual(run(self.prog.exe, "/Scan=" + win(target), timeout=120).returncode, 0)

        def titles():
            return history_titles(self.prog.config)

        def copy_log():
            # The copy's log is named after its file.
            path = os.path.join(self.prog.config, name[:-4] + "Log.txt")
            if not os.path.exists(path):
                return ""
            with open(path, encoding="gbk", errors="replace") as f:
                return f.read()

        wait_for(self, lambda: ("扫描结束:自定义目标" in titles()
                                or "(Main.HandOver.Refused)" in copy_log()),
                 "the copy neither scanned nor refused the line", seconds=180)
        self.assertNotIn("(Main.HandOver.Refused)", copy_log())
        self.assertIn("扫描结束:自定义目标", titles())

    def test_3c_a_safe_start_copy_runs_while_the_first_process_still_runs(self):
        self.prog.set_keys(SafeStartup="0")
        code, out = drive("safestart", win(self.prog.exe), "240")
        self.assertNotEqual(code, 3, "the instance mutex was never seen")
        self.assertEqual(code, 0, "the copy shows no main window: " + out + "\n" +
                         read_log(self.prog.config)[-2000:])
        print(out.splitlines()[0], file=sys.stderr)
        name = out.splitlines()[-1].split("\\")[-1]
        self.assertRegex(name, r"^K[0-9A-F]{1,5}\.exe$")
        self.assertEqual(self.prog.settings()["SafeStartup"], "1")
        code, title = drive("close", "KorvantaMain", "120")
        self.assertEqual(code, 0)
        self.assertIn(SAFE_TITLE, title)

    def test_3d_a_safe_start_without_its_copy_says_why_and_keeps_the_setting(self):
        temp, _ = wine_temp_folder()
        data = os.path.join(temp, "KorvantaData")
        config = os.path.join(temp, "KorvantaConfig")
        shutil.rmtree(data, ignore_errors=True)
        shutil.rmtree(config, ignore_errors=True)
        try:
            # The program folder cannot be written: the database and the
            # settings live below the temporary folder, and no copy can be made.
            os.makedirs(data)
            for name in DB_FILES:
                shutil.copy2(os.path.join(BIN, name), data)
            write_settings(config, SafeStartup="0")
            if os.geteuid() == 0:
                subprocess.run(["chattr", "+i", self.prog.path], check=True)
            else:
                os.chmod(self.prog.path, 0o555)
            p = self.interactive()
            code, text = drive("answer", "澄岚工坊－卫犀(Korvanta)", "ok", "120")
            self.assertEqual(code, 0, "nobody was told: " + read_log(config)[-2000:])
            self.assertIn("安全启动失败", text)
            self.assertIn(os.path.basename(self.prog.path), text)
            # The start goes on as a normal one.
            code, title = drive("close", "KorvantaMain", "120")
            self.assertEqual(code, 0)
            self.assertNotIn(SAFE_TITLE, title)
            self.assertEqual(p.wait(timeout=60), 0)
            settings = read_ini(os.path.join(config, "Korvanta.cfg"))
            self.assertEqual(settings["SafeStartup"], "0")
            self.assertIn("(SafeStartup)", read_log(config))
        finally:
            subprocess.run(["chattr", "-i", self.prog.path], capture_output=True)
            os.chmod(self.prog.path, 0o755)
            shutil.rmtree(data, ignore_errors=True)
            shutil.rmtree(config, ignore_errors=True)

    def test_6_a_start_while_the_program_exits_is_not_lost(self):
        waiting = "this start waits for its end"
        p = self.interactive("/DebugMode")
        wait_for(self, lambda: "(Main.Shown)" in read_log(self.prog.config), "no main window")

        def question():
            code, title = drive("exit", "120")
            self.assertEqual(code, 0, "no exit question")
            # Held still: the start below meets the question however long it takes.
            self.assertEqual(drive("freeze", "60")[0], 0)
            return title

        def waits(later, times):
            wait_for(self, lambda: read_log(self.prog.config).count(waiting) >= times
                     or later.poll() is not None, "the later start neither waited nor ended")
            self.assertIsNone(later.poll(), "the later start ended while the program asked: " +
                              read_log(self.prog.config)[-2000:])
            self.assertEqual(drive("thaw", "60")[0], 0)

        # Called off: the waiting start hands its folder over, which is scanned.
        target = os.path.join(FIXTURES, "headless_tree", "sub") + "/"
        title = question()
        later = self.prog.start("/Scan=" + win(target))
        self.started.append(later)
        waits(later, 1)
        self.assertEqual(drive("answer", title, "no", "60")[0], 0)
        self.assertEqual(later.wait(timeout=120), 0)
        wait_for(self, lambda: "扫描结束:自定义目标" in history_titles(self.prog.config),
                 "the handed-over folder was not scanned", seconds=180)
        self.assertIsNone(p.poll())

        # Confirmed: a headless scan started meanwhile runs after the end.
        report = os.path.join(self.prog.path, "during-exit.txt")
        title = question()
        headless = self.prog.start("/Scan=" + win(os.path.join(FIXTURES, "headless_tree",
                                                                "eicar.com")),
                                   "/SaveReport=" + win(report))
        self.started.append(headless)
        waits(headless, 2)
        self.assertEqual(drive("answer", title, "yes", "60")[0], 0)
        self.assertEqual(p.wait(timeout=120), 0)
        self.assertEqual(headless.wait(timeout=300), 0, read_log(self.prog.config)[-2000:])
        with open(report, "rb") as f:
            self.assertIn("Threats:1\r\n", f.read().decode("gbk"))

    def test_4_legacy_service_and_service_host_entry(self):
        before = reg_query("netsvcs")
        self.assertIsNotNone(before)
        try:
            self.assertEqual(self.prog.headless().returncode, 0)
            self.assertEqual(reg_query("netsvcs"), before)
            items = before[1].split("\\0")
            with_ours = items[:1] + ["KorvantaService"] + items[1:]
            subprocess.run([WINE_RUN, "reg", "add", SVCHOST, "/v", "netsvcs", "/t", "REG_MULTI_SZ",
                            "/d", "\\0".join(with_ours), "/f"], check=True, capture_output=True,
                           timeout=120)
            subprocess.run([WINE_RUN, "sc", "create", "KorvantaService", "binPath=",
                            "C:\\windows\\system32\\notepad.exe"], capture_output=True, timeout=120)
            self.assertIn(b"KorvantaService", subprocess.run(
                [WINE_RUN, "sc", "query", "KorvantaService"], capture_output=True,
                timeout=120).stdout)
            self.assertEqual(self.prog.headless().returncode, 0)
            self.assertEqual(reg_query("netsvcs"), before)
            self.assertNotEqual(subprocess.run([WINE_RUN, "sc", "query", "KorvantaService"],
                                               capture_output=True, timeout=120).returncode, 0)
        finally:
            subprocess.run([WINE_RUN, "reg", "add", SVCHOST, "/v", "netsvcs", "/t", before[0],
                            "/d", before[1], "/f"], capture_output=True, timeout=120)
            subprocess.run([WINE_RUN, "sc", "delete", "KorvantaService"], capture_output=True,
                           timeout=120)

    def test_5_windows_xp_gets_the_manifest_file(self):
        # Wine's per-program setting: only this copy sees Windows XP.
        exe = os.path.join(self.prog.path, "KorvantaXP.exe")
        shutil.copy2(self.prog.exe, exe)
        key = r"HKCU\Software\Wine\AppDefaults\KorvantaXP.exe"
        subprocess.run([WINE_RUN, "reg", "add", key, "/v", "Version", "/d", "winxp64", "/f"],
                       check=True, capture_output=True, timeout=120)
        try:
            report = win(os.path.join(self.prog.path, "r.txt"))
            out = run(exe, "/Scan=" + win(os.path.join(FIXTURES, "headless_tree", "clean.txt")),
                      "/SaveReport=" + report)
            self.assertEqual(out.returncode, 0, read_log(self.prog.config))
        finally:
            subprocess.run([WINE_RUN, "reg", "delete", key, "/f"], capture_output=True, timeout=120)
        manifest = os.path.join(self.prog.path, "KorvantaXP.exe.Manifest")
        self.assertTrue(os.path.isfile(manifest))
        lint = subprocess.run(["xmllint", "--noout", manifest], capture_output=True)
        self.assertEqual(lint.returncode, 0, lint.stderr)
        with open(manifest, "rb") as f:
            text = f.read()
        self.assertTrue(text.endswith(b"</assembly>\r\n"))
        self.assertIn(b'name="Microsoft.Windows.Common-Controls" version="6.0.0.0"', text)
        self.assertIn(b'publicKeyToken="6595b64144ccf1df"', text)
        self.assertIn(b'name="Korvanta   "', text)


if __name__ == "__main__":
    unittest.main()
