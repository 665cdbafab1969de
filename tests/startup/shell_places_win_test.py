#!/usr/bin/env python3
"""Shortcuts, the autorun, the Explorer scan command and the uninstall under
Wine, checked with independent tools.

- lnkinfo (liblnk) reads the shortcuts: the program folder's two written by
  a first start ("/SafeMode /DebugMode", " /Uninstall"), the desktop one, and
  the Startup-menu one with "/AutoStart".
- The autorun question comes once: No writes nothing but the marker and is
  never asked again; with the shortcut present nothing is asked or written;
  left alone the count-down says Yes.
- Wine's reg reads the Explorer verb of "txtfile", "folder" and "directory";
  removal deletes them and writes "SystemAssociations" 0, also when the verb
  was never added.
- The uninstall of a program folder in "C:\\Program Files\\Korvanta Test\\"
  (a blank in its path), answering Yes: the named files go, a user file of
  the quarantine folder and that folder stay, the batch deletes Korvanta.exe
  and then itself once the process has ended. Answering No keeps the stores
  of KorvantaConfig. A second uninstall after a partial one asks nothing else
  and ends.
"""
import os
import re
import shutil
import signal
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from headless_win_test import BUILD, BIN, FIXTURES, WINE_RUN, read_ini, read_log, run, win  # noqa: E402
from startup_win_test import HELPERS, drive  # noqa: E402

PLACES = os.path.join(HELPERS, "shell_places_driver.exe")
PROGRAM_FOLDER = os.path.join(BUILD, "wineprefix", "drive_c", "Program Files", "Korvanta Test")
PROGRAM_FOLDER_WIN = "C:\\Program Files\\Korvanta Test\\"
TITLE = "澄岚工坊－卫犀(Korvanta)"
VERB_KEYS = ("txtfile", "folder", "directory")


def wait_for(test, condition, what, seconds=120):
    deadline = time.time() + seconds
    while not condition():
        test.assertLess(time.time(), deadline, what)
        time.sleep(0.2)


def lnk(path):
    """lnkinfo's fields of a shortcut file."""
    out = subprocess.run(["lnkinfo", path], capture_output=True, timeout=60)
    text = out.stdout.decode("utf-8", "replace")
    fields = {}
    for line in text.splitlines():
        m = re.match(r"^\t([A-Za-z][A-Za-z ]*?)\s*: (.*)$", line)
        if m:
            fields.setdefault(m.group(1), m.group(2))
    return fields


def unix(path):
    winepath = shutil.which("winepath") or "/usr/lib/wine/winepath"
    return subprocess.run([winepath, "-u", path], capture_output=True, timeout=120,
                          env=dict(os.environ, WINEPREFIX=os.path.join(BUILD, "wineprefix"))
                          ).stdout.decode().strip()


def places(base, *arguments):
    return subprocess.run([WINE_RUN, PLACES, win(base), *arguments], capture_output=True,
                          timeout=180)


def verb(key):
    """The verb's default value and its command's, or None when absent."""
    values = []
    for sub in ("", "\\Command"):
        out = subprocess.run([WINE_RUN, "reg", "query", "HKCR\\%s\\shell\\Korvanta%s" % (key, sub),
                              "/ve"], capture_output=True, timeout=120)
        if out.returncode != 0:
            return None
        m = re.search(r"REG_SZ\s+(.*)", out.stdout.decode("gbk", "replace"))
        values.append(m.group(1).strip() if m else "")
    return tuple(values)


class ShellPlaces(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        subprocess.run([WINE_RUN, "--start"], check=True, timeout=300)
        out = places(BUILD, "paths")
        cls.links = [unix(p) for p in out.stdout.decode("utf-8").splitlines()]
        assert len(cls.links) == 3 and all(cls.links), out

    def setUp(self):
        self.started = []
        self.base = os.path.join(BUILD, "shell places base")
        shutil.rmtree(self.base, ignore_errors=True)
        os.makedirs(self.base)
        for link in self.links:
            if os.path.exists(link):
                os.remove(link)

    def tearDown(self):
        # Each run has its own process group: the Wine process of a run left
        # waiting on a box ends with its wrapper, and nothing else does.
        for p in self.started:
            if p.poll() is None:
                os.killpg(p.pid, signal.SIGKILL)
                p.wait(timeout=60)
        for link in self.links:
            if os.path.exists(link):
                os.remove(link)
        places(self.base, "menu", "remove")
        shutil.rmtree(self.base, ignore_errors=True)
        shutil.rmtree(PROGRAM_FOLDER, ignore_errors=True)

    def settings(self):
        path = os.path.join(self.base, "KorvantaConfig", "Korvanta.cfg")
        return read_ini(path) if os.path.exists(path) else {}

    def start(self, *command):
        p = subprocess.Popen([WINE_RUN, *command], stdout=subprocess.DEVNULL,
                             stderr=subprocess.DEVNULL, start_new_session=True)
        self.started.append(p)
        return p

    def start_places(self, *arguments):
        return self.start(PLACES, win(self.base), *arguments)

    def run_places(self, *arguments):
        """A run that shows nothing: it ends by itself."""
        return self.start_places(*arguments).wait(timeout=120)

    def test_1_desktop_shortcut_and_its_removal(self):
        p = self.start_places("shortcut", "create", "0")
        self.assertEqual(drive("answer", "创建快捷方式", "ok", "120"), (0, "快捷方式成功创建在桌面"))
        self.assertEqual(p.wait(timeout=120), 0)
        f = lnk(self.links[0])
        self.assertEqual(f.get("Description"), TITLE, f)
        self.assertTrue(f.get("Local path", "").lower().endswith("\\shell_places_driver.exe"), f)
        self.assertEqual(f.get("Command line arguments"), "", f)
        self.assertEqual(self.run_places("shortcut", "delete", "0"), 0)
        self.assertFalse(os.path.exists(self.links[0]))

    def test_2_autorun_question_comes_once(self):
        # No: only the marker is written, no shortcut.
        p = self.start_places("autorun", "ask")
        code, text = drive("answer", "自动启动", "no", "120")
        self.assertEqual(code, 0)
        # The count-down may have ticked once before the box was read.
        self.assertRegex(text.replace("\r", ""),
                         "^您是否需要在Windows启动的时候自动启动卫犀以实时保护您的系统？\n\n"
                         "将于 (10|9) 秒后自动确定。$")
        self.assertEqual(p.wait(timeout=120), 0)
        self.assertFalse(os.path.exists(self.links[2]))
        self.assertEqual(self.settings().get("ShowAutoRunConfirm"), "1")
        self.assertNotIn("AutoRun", self.settings())
        # Never asked again: the run ends by itself and adds nothing.
        self.assertEqual(self.run_places("autorun", "ask"), 0)
        self.assertFalse(os.path.exists(self.links[2]))
        # A fresh settings file: left alone, the count-down says Yes.
        shutil.rmtree(os.path.join(self.base, "KorvantaConfig"))
        p = self.start_places("autorun", "ask")
        code, text = drive("answer", "创建快捷方式", "ok", "120")
        self.assertEqual((code, text), (0, "快捷方式成功创建在启动菜单"))
        self.assertEqual(p.wait(timeout=120), 0)
        f = lnk(self.links[2])
        self.assertEqual(f.get("Command line arguments"), "/AutoStart", f)
        self.assertEqual(f.get("Description"), TITLE, f)
        s = self.settings()
        self.assertEqual((s.get("AutoRun"), s.get("ShowAutoRunConfirm")), ("1", "1"))
        # With the shortcut present nothing is asked or written.
        shutil.rmtree(os.path.join(self.base, "KorvantaConfig"))
        self.assertEqual(self.run_places("autorun", "ask"), 0)
        self.assertEqual(self.settings(), {})
        # Removal deletes the shortcut; a second removal writes "AutoRun" 0.
        self.assertEqual(self.run_places("autorun", "remove"), 0)
        self.assertFalse(os.path.exists(self.links[2]))
        self.assertEqual(self.run_places("autorun", "remove"), 0)
        self.assertEqual(self.settings().get("AutoRun"), "0")

    def test_3_explorer_scan_command(self):
        command = '"%s" /Scan="%%1"' % win(PLACES)
        # Never added: removal finds nothing and still writes 0.
        self.assertEqual(self.run_places("menu", "remove"), 0)
        self.assertEqual(self.settings().get("SystemAssociations"), "0")
        self.assertEqual(self.run_places("menu", "add"), 0)
        for key in VERB_KEYS:
            self.assertEqual(verb(key), ("用卫犀(Korvanta)扫描", command), key)
        self.assertEqual(self.settings().get("SystemAssociations"), "1")
        self.assertEqual(self.run_places("menu", "remove"), 0)
        for key in VERB_KEYS:
            self.assertIsNone(verb(key), key)
        self.assertEqual(self.settings().get("SystemAssociations"), "0")

    # --- The uninstall ---

    def make_program_folder(self):
        """A copy of the program folder at "C:\\Program Files\\Korvanta Test\\",
        after a first start, with user data in its folders."""
        shutil.rmtree(PROGRAM_FOLDER, ignore_errors=True)
        os.makedirs(PROGRAM_FOLDER)
        for name in os.listdir(BIN):
            if os.path.isfile(os.path.join(BIN, name)):
                shutil.copy2(os.path.join(BIN, name), PROGRAM_FOLDER)
        shutil.copy2(os.path.join(HELPERS, "KorvantaShield.exe"), PROGRAM_FOLDER)
        exe = os.path.join(PROGRAM_FOLDER, "Korvanta.exe")
        out = run(exe, "/Scan=" + win(os.path.join(FIXTURES, "headless_tree", "clean.txt")),
                  "/SaveReport=" + win(os.path.join(PROGRAM_FOLDER, "r.txt")))
        config = os.path.join(PROGRAM_FOLDER, "KorvantaConfig")
        self.assertEqual(out.returncode, 0, read_log(config))
        data = {"KorvantaConfig": ["KorvantaHistories.dat", "KorvantaSchedules.dat",
                                   "KorvantaQuarantinesEx.dat", "KorvantaUserCache.dat"],
                "Quarantine": ["1.quax", "2.qua", "keep.txt"],
                "Submit": ["a.krf", "~KorvantaRpt.eml"],
                ".": ["KorvantaServiceLog.txt", "KorvantaExtension3.kpi", "KorvantaInfo.dat"],
                "KorvantaData": ["KorvantaExtension5.kpi"]}
        for folder, names in data.items():
            os.makedirs(os.path.join(PROGRAM_FOLDER, folder), exist_ok=True)
            for name in names:
                with open(os.path.join(PROGRAM_FOLDER, folder, name), "wb") as f:
                    f.write(b"x")
        return exe

    def uninstall(self, exe, data_answer):
        p = self.start(exe, "/Uninstall")
        code, question = drive("answer", "卸载" + TITLE, "yes", "120")
        self.assertEqual(code, 0)
        self.assertIn("您真的要卸载", question)
        code, question = drive("answer", TITLE, data_answer, "120")
        self.assertEqual((code, question), (0, "是否删除相关数据(隔离文件、日程计划等)？"))
        # Any further box (an error) would hold the process: it ends by itself.
        try:
            self.assertEqual(p.wait(timeout=180), 0)
        except subprocess.TimeoutExpired:
            box = drive("answer", TITLE, "ok", "5")
            self.fail("the uninstall did not end; a box of its: %r; its log: %s"
                      % (box, read_log(os.path.join(PROGRAM_FOLDER, "KorvantaConfig"))))

    def test_4_uninstall_yes_from_a_folder_with_a_blank(self):
        exe = self.make_program_folder()
        folder_links = [os.path.join(PROGRAM_FOLDER, n) for n in
                        ("安全模式运行卫犀(Korvanta).lnk", "!!!卸载卫犀(Korvanta).lnk")]
        f = lnk(folder_links[0])
        self.assertEqual((f.get("Local path"), f.get("Command line arguments"), f.get("Description"),
                          f.get("Working directory")),
                         (PROGRAM_FOLDER_WIN + "Korvanta.exe", "/SafeMode /DebugMode",
                          "以安全模式运行卫犀(Korvanta)", PROGRAM_FOLDER_WIN), f)
        f = lnk(folder_links[1])
        self.assertEqual((f.get("Command line arguments"), f.get("Description")),
                         (" /Uninstall", "卸载卫犀(Korvanta)"), f)
        # Shell places of this program to remove.
        self.assertEqual(self.run_places("menu", "add"), 0)
        self.assertIsNotNone(verb("txtfile"))
        p = self.start_places("shortcut", "create", "0")
        self.assertEqual(drive("answer", "创建快捷方式", "ok", "120")[0], 0)
        self.assertEqual(p.wait(timeout=120), 0)
        self.uninstall(exe, "yes")
        batch = os.path.join(PROGRAM_FOLDER, "~KorvantaUninstall.bat")
        wait_for(self, lambda: not os.path.exists(exe), "the batch did not delete Korvanta.exe")
        wait_for(self, lambda: not os.path.exists(batch), "the batch did not delete itself")
        gone = ["Korvanta.exe.Manifest", "KorvantaServiceLog.txt", "KorvantaExtension3.kpi",
                "Submit", "KorvantaConfig", "Quarantine/1.quax", "Quarantine/2.qua",
                "KorvantaData/KorvantaCore.kcb", "KorvantaData/KorvantaCore.ktf",
                "KorvantaData/KorvantaExtension5.kpi", "KorvantaInfo.dat",
                "KorvantaData/KorvantaCore.kft", "KorvantaData/KorvantaCore.ktc",
                "KorvantaData/KorvantaCore.khs", "KorvantaData/KorvantaCore.kex",
                "KorvantaData/KorvantaCore.kph"] + [os.path.basename(l) for l in folder_links]
        for name in gone:
            path = os.path.join(PROGRAM_FOLDER, name)
            self.assertFalse(os.path.exists(path),
                             (name, os.path.isdir(path) and os.listdir(path), read_log(path)))
        self.assertTrue(os.path.isfile(os.path.join(PROGRAM_FOLDER, "Quarantine", "keep.txt")))
        self.assertFalse(os.path.exists(self.links[0]))
        for key in VERB_KEYS:
            self.assertIsNone(verb(key), key)
        with open(os.path.join(PROGRAM_FOLDER, "shield_args.log"), encoding="utf-8") as f:
            self.assertIn("/UNREGSERVER", f.read())

    def test_5_uninstall_no_keeps_the_stores_and_a_second_run_goes_through(self):
        exe = self.make_program_folder()
        self.uninstall(exe, "no")
        config = os.path.join(PROGRAM_FOLDER, "KorvantaConfig")
        for name in ("KorvantaHistories.dat", "KorvantaSchedules.dat", "KorvantaQuarantinesEx.dat",
                     "KorvantaUserCache.dat"):
            self.assertTrue(os.path.isfile(os.path.join(config, name)), name)
        for name in ("1.quax", "keep.txt"):
            self.assertTrue(os.path.isfile(os.path.join(PROGRAM_FOLDER, "Quarantine", name)), name)
        self.assertTrue(os.path.isfile(os.path.join(PROGRAM_FOLDER, "Submit", "a.krf")))
        self.assertFalse(os.path.exists(os.path.join(config, "Korvanta.cfg")))
        self.assertFalse(os.path.exists(os.path.join(PROGRAM_FOLDER, "KorvantaData",
                                                     "KorvantaCore.kcb")))
        wait_for(self, lambda: not os.path.exists(exe), "the batch did not delete Korvanta.exe")
        batch = os.path.join(PROGRAM_FOLDER, "~KorvantaUninstall.bat")
        wait_for(self, lambda: not os.path.exists(batch), "the batch did not delete itself")
        # The program file put back: a second uninstall finds the rest gone.
        shutil.copy2(os.path.join(BIN, "Korvanta.exe"), exe)
        self.uninstall(exe, "yes")
        wait_for(self, lambda: not os.path.exists(exe), "the second batch left Korvanta.exe")
        self.assertFalse(os.path.exists(config))
        self.assertEqual(os.listdir(os.path.join(PROGRAM_FOLDER, "Quarantine")), ["keep.txt"])


if __name__ == "__main__":
    unittest.main()
