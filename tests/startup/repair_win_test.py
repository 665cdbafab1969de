#!/usr/bin/env python3
"""Korvanta.exe /Repair=... under Wine, driven from outside.

Fixtures are imported with "reg import"; "reg query" is the oracle, and
"regedit /S" of the backups a run wrote must give back what was there.
- browser, file-associations, activex-block, remove-load-point and info in
  one start: the
  standard values written with their types, one backup per writing step, a
  second start with nothing to do, activex-allow keeping the other flags,
  and the backups restoring every value (also the ones that were missing).
- winsock-check and winsock over a fixture catalog (made by the inspection
  tests' writer): the missing provider found, then removed after the backup;
  winsock-remove-namespace removes one provider, never the system's own.
- Refused lists (unknown step, bad class identifier, empty item): exit code
  5, nothing changed, no report.
- A backup folder that cannot be made: the writing steps fail and change
  nothing, the read-only step still runs, exit code 4.
- browser-functions: the whole computer classes tree backed up, then the
  libraries' registration writes back a class that was deleted.
- info: an open command that differs from the standard only in quotes and
  letter case is the standard one; every load point is named by its type.
"""
import os
import re
import shutil
import subprocess
import tempfile
import unittest

SOURCE = os.environ["KORVANTA_SOURCE"]
BUILD = os.environ["KORVANTA_BUILD"]
WINE_RUN = os.environ.get("KORVANTA_WINE_RUN", os.path.join(SOURCE, "tools", "wine-run"))
PROGRAM = os.path.join(BUILD, "bin", "Korvanta.exe")

CLSID = "{4B5D7E10-0C1D-4E6F-9A2B-7C3D4E5F6A01}"
IE = r"Software\Microsoft\Internet Explorer"
MAIN = "HKCU\\" + IE + r"\Main"
SEARCH = "HKCU\\" + IE + r"\Search"
PANEL = "HKCU\\" + IE + r"\Control Panel"
ACTIVEX = "HKLM\\" + IE + "\\ActiveX Compatibility\\" + CLSID
TXT = r"HKCR\txtfile\shell\open\command"
EXE = r"HKCR\exefile\shell\open\command"  # Wine's is the standard one
RUN = r"HKCU\Software\Microsoft\Windows\CurrentVersion\Run"
PARAMETERS = r"HKLM\SYSTEM\CurrentControlSet\Services\WinSock2\Parameters"

EXIT_DONE, EXIT_FAILED, EXIT_REFUSED, EXIT_PROBLEMS = 0, 4, 5, 6


def win(path):
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def wine(*arguments, timeout=120):
    return subprocess.run([WINE_RUN, *arguments], capture_output=True, timeout=timeout)


def batch(folder, commands):
    """Runs commands in one Wine start (each start costs seconds on a busy
    machine); the output of each command, in order."""
    path = os.path.join(folder, "steps.bat")
    with open(path, "w", encoding="gbk", newline="\r\n") as f:
        f.write("@echo off\n")
        for i, command in enumerate(commands):
            f.write("echo ##%d\n%s\n" % (i, command))
        f.write("echo ##end\n")
    # On a busy machine Wine now and then fails to start cmd at all
    # ("ShellExecuteEx 失败"): nothing ran, so the start is made again.
    for _ in range(3):
        out = wine("cmd", "/c", win(path), timeout=300).stdout.decode("gbk", "replace")
        if re.search(r"^##", out, flags=re.M):
            break
    parts = re.split(r"^##(\d+|end)\r?$", out, flags=re.M)
    found = {int(parts[i]): parts[i + 1] for i in range(1, len(parts) - 1, 2)
             if parts[i] != "end"}
    assert "##end" in out, out
    return [found.get(i, "") for i in range(len(commands))]


def parse_query(key, shown):
    """A key's values from "reg query" output as {name: (type, data)}."""
    values = {}
    header = None
    for line in shown.splitlines():
        if line.startswith("HKEY_"):
            header = line.strip()
            continue
        m = re.match(r"^    (.*?)    (REG_\w+)    ?(.*)$", line)
        if m and header and header.lower().endswith(key.split("\\", 1)[1].lower()):
            values[m.group(1)] = (m.group(2), m.group(3))
    return values


def reg_values(folder, *keys):
    """{key: values} of each key; a missing key has none."""
    shown = batch(folder, ['reg query "%s"' % key for key in keys])
    return {key: parse_query(key, text) for key, text in zip(keys, shown)}


def reg_file(folder, name, text):
    path = os.path.join(folder, name)
    with open(path, "w", encoding="gbk", newline="\r\n") as f:
        f.write("REGEDIT4\n\n" + text)
    return path


def read_log(folder):
    path = os.path.join(folder, "KorvantaConfig", "KorvantaLog.txt")
    if not os.path.exists(path):
        return ""
    with open(path, encoding="gbk", errors="replace") as f:
        return f.read()


def outcomes(report):
    """The step lines of a report: {step: (outcome, detail, backup)}."""
    found = {}
    for line in report.split("\r\n"):
        if line.startswith("info/") or ": " not in line:
            continue
        m = re.match(r"^(.+?): (done|nothing to do|problems found|failed)"
                     r"(?: - (.*?))?(?: \(backup: (.*)\))?$", line)
        if m:
            found[m.group(1)] = (m.group(2), m.group(3) or "", m.group(4) or "")
    return found


def unix(windows_path):
    assert windows_path.startswith("Z:"), windows_path
    return windows_path[2:].replace("\\", "/")


class Program:
    """A program folder of its own: Korvanta.exe alone (a repair needs no database)."""

    def __init__(self, settings=None):
        self.path = tempfile.mkdtemp(prefix="kvrepair", dir=BUILD)
        shutil.copy2(PROGRAM, self.path)
        if settings:
            os.makedirs(os.path.join(self.path, "KorvantaConfig"))
            with open(os.path.join(self.path, "KorvantaConfig", "Korvanta.cfg"), "w",
                      encoding="gbk", newline="\r\n") as f:
                f.write("[Korvanta]\n" + "".join("%s=%s\n" % kv for kv in settings.items()))
        self.report = os.path.join(self.path, "report.txt")

    def repair(self, steps):
        if os.path.exists(self.report):
            os.remove(self.report)
        out = wine(os.path.join(self.path, "Korvanta.exe"), "/Repair=" + steps,
                   "/RepairReport=" + win(self.report), timeout=300)
        # A repair ends with one of its own codes; any other is Wine's (the
        # program did not run to its end), and its messages say why.
        assert out.returncode in (EXIT_DONE, EXIT_FAILED, EXIT_REFUSED, EXIT_PROBLEMS), \
            "exit code %d; Wine said: %s" % (out.returncode,
                                             out.stderr.decode("utf-8", "replace")[-2000:])
        report = ""
        if os.path.exists(self.report):
            with open(self.report, "rb") as f:
                report = f.read().decode("gbk")
        return out.returncode, report

    def backups(self):
        folder = os.path.join(self.path, "RegistryBackup")
        return sorted(os.path.join(d, f) for d, _, fs in os.walk(folder) for f in fs)

    def remove(self):
        shutil.rmtree(self.path, ignore_errors=True)


class Repair(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        subprocess.run([WINE_RUN, "--start"], check=True, timeout=300)

    def setUp(self):
        self.work = tempfile.mkdtemp(prefix="kvrepair-work", dir=BUILD)
        self.watched = [MAIN, SEARCH, PANEL, TXT, ACTIVEX, RUN, EXE]
        self.saved = [os.path.join(self.work, "saved%d.reg" % i) for i in range(len(self.watched))]
        # A hijacked start page and title, a class with another flag set, a Run entry.
        fixture = reg_file(self.work, "fixture.reg",
                           '[HKEY_CURRENT_USER\\%s\\Main]\n"Start Page"="http://kvt-hijack.invalid/"\n'
                           '"Window Title"="Kvt 劫持"\n\n'
                           '[HKEY_LOCAL_MACHINE\\%s\\ActiveX Compatibility\\%s]\n'
                           '"Compatibility Flags"=dword:00000001\n\n'
                           '[HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Run]\n'
                           '"KvtRepairTest"="C:\\\\kvt\\\\evil.exe /x"\n\n'
                           '[HKEY_CLASSES_ROOT\\txtfile\\shell\\open\\command]\n'
                           '@="C:\\\\kvt\\\\evil.exe %%1"\n' % (IE, IE, CLSID))
        shown = batch(self.work, ['reg export "%s" "%s" /y' % (key, win(saved))
                                  for key, saved in zip(self.watched, self.saved)] +
                      ['reg import "%s"' % win(fixture)] +
                      ['reg query "%s"' % key for key in self.watched])
        # A key the repair made empty is left behind: missing and empty compare equal.
        self.before = {key: parse_query(key, text)
                       for key, text in zip(self.watched, shown[-len(self.watched):])}
        self.assertEqual(self.before[ACTIVEX]["Compatibility Flags"], ("REG_DWORD", "0x1"))
        self.assertEqual(self.before[RUN]["KvtRepairTest"], ("REG_SZ", r"C:\kvt\evil.exe /x"))
        self.assertEqual(list(self.before[TXT].values()), [("REG_SZ", r"C:\kvt\evil.exe %1")])

    def tearDown(self):
        batch(self.work, ['reg delete "%s" /f' % key for key in (MAIN, ACTIVEX)] +
              ['reg delete "%s" /v KvtRepairTest /f' % RUN] +
              ['reg import "%s"' % win(saved) for saved in self.saved if os.path.exists(saved)])
        shutil.rmtree(self.work, ignore_errors=True)

    def test_1_repairs_after_backups_that_restore(self):
        prog = Program()
        try:
            code, report = prog.repair("browser,file-associations,activex-block:%s,"
                                       "remove-load-point:0:kvtrepairtest,info" % CLSID)
            self.assertEqual(code, EXIT_DONE, report + read_log(prog.path))
            steps = outcomes(report)
            for step in ("browser", "file-associations", "activex-block:" + CLSID,
                         "remove-load-point:0:kvtrepairtest"):
                self.assertEqual(steps[step][0], "done", report)
                self.assertTrue(os.path.isfile(unix(steps[step][2])), report)
            self.assertEqual(steps["info"][0], "done", report)
            # Info runs last here: the associations are the standard ones by then.
            self.assertIn("0 file associations differ", steps["info"][1])
            self.assertRegex(report, r"\r\ninfo/browser: version .*, installed (yes|no)\r\n")
            self.assertIn("info/load-point: 12 ", report)  # Wine's Winlogon shell
            self.assertEqual(len(prog.backups()), 4)
            for path in prog.backups():
                with open(path, "rb") as f:
                    self.assertTrue(f.read().startswith(b"REGEDIT4\r\n\r\n"), path)
            # Each line is in the log too.
            self.assertIn("(Repair)browser: done", read_log(prog.path))

            now = reg_values(self.work, *self.watched)
            self.assertEqual(now[MAIN]["Start Page"], ("REG_SZ", "about:blank"))
            self.assertEqual(now[MAIN]["Window Title"], ("REG_SZ", "Internet Explorer"))
            self.assertEqual(now[MAIN]["Save Directory"], ("REG_SZ", "C:\\"))
            self.assertEqual(now[SEARCH]["SearchAssistant"][0], "REG_SZ")
            self.assertEqual(now[PANEL]["HomePage"], ("REG_DWORD", "0x0"))
            self.assertEqual(list(now[TXT].values()),
                             [("REG_EXPAND_SZ", r"%SystemRoot%\system32\NOTEPAD.EXE %1")])
            # A standard command is left as it is (rewritten, it would turn expandable).
            self.assertEqual(now[EXE], self.before[EXE])
            # The kill bit joins the flag that was there.
            self.assertEqual(now[ACTIVEX]["Compatibility Flags"], ("REG_DWORD", "0x401"))
            self.assertNotIn("KvtRepairTest", now[RUN])

            # Again: nothing to do, and no backup.
            code, report = prog.repair("browser,file-associations,activex-block:%s,"
                                       "remove-load-point:0:KvtRepairTest" % CLSID)
            self.assertEqual(code, EXIT_DONE, report)
            self.assertEqual({s: o[0] for s, o in outcomes(report).items()},
                             {"browser": "nothing to do", "file-associations": "nothing to do",
                              "activex-block:" + CLSID: "nothing to do",
                              "remove-load-point:0:KvtRepairTest": "nothing to do"})
            self.assertEqual(len(prog.backups()), 4)

            code, report = prog.repair("activex-allow:" + CLSID.lower())
            self.assertEqual(code, EXIT_DONE, report)
            self.assertEqual(outcomes(report)["activex-allow:" + CLSID.lower()][0], "done")
            self.assertEqual(len(prog.backups()), 5)

            # The backups, newest first, give back every value as it was,
            # the ones the repair added included. (Copied to plain names for cmd.)
            commands = []
            for i, path in enumerate(sorted(prog.backups(), key=os.path.getmtime, reverse=True)):
                plain = os.path.join(self.work, "backup%d.reg" % i)
                shutil.copy2(path, plain)
                commands.append('start /wait regedit /S "%s"' % win(plain))
            shown = batch(self.work, ['reg query "%s"' % ACTIVEX] + commands +
                          ['reg query "%s"' % key for key in self.watched])
            # activex-allow cleared only the kill bit.
            self.assertEqual(parse_query(ACTIVEX, shown[0])["Compatibility Flags"],
                             ("REG_DWORD", "0x1"))
            after = {key: parse_query(key, text)
                     for key, text in zip(self.watched, shown[-len(self.watched):])}
            self.assertEqual(after, self.before)
        finally:
            prog.remove()

    def test_2_winsock_catalog(self):
        subprocess.run(["bash", os.path.join(SOURCE, "tests", "inspection", "fixtures",
                                             "lsp_catalog_items.sh"), self.work], check=True)
        catalog = os.path.join(self.work, "lsp", "catalog.reg")
        saved = os.path.join(self.work, "parameters.reg")
        # The catalog's provider under %ProgramFiles% exists; the one in C:\kvt-missing not.
        prefix = os.environ.get("WINEPREFIX", os.path.join(BUILD, "wineprefix"))
        provider = os.path.join(prefix, "drive_c", "Program Files", "KvtLsp", "provider.dll")
        os.makedirs(os.path.dirname(provider), exist_ok=True)
        with open(provider, "wb") as f:
            f.write(b"MZ provider")
        entry5 = PARAMETERS + r"\KvtTest_Protocol_Catalog9\Catalog_Entries\000000000005"
        namespaces = PARAMETERS + r"\KvtTest_NameSpace_Catalog5\Catalog_Entries"
        shown = batch(self.work, ['reg export "%s" "%s" /y' % (PARAMETERS, win(saved)),
                                  'reg import "%s"' % win(catalog), 'reg query "%s"' % entry5])
        self.assertIn("PackedCatalogItem", shown[2])
        prog = Program()
        try:
            code, report = prog.repair("winsock-check,winsock")
            # The check found what the repair then mended.
            self.assertEqual(code, EXIT_PROBLEMS, report + read_log(prog.path))
            steps = outcomes(report)
            self.assertEqual(steps["winsock-check"][0], "problems found", report)
            self.assertIn(r"missing providers: C:\kvt-missing\layer.dll", steps["winsock-check"][1])
            self.assertNotIn("KvtLsp", steps["winsock-check"][1])
            self.assertEqual(steps["winsock"][0], "done", report)
            with open(unix(steps["winsock"][2]), "rb") as f:
                text = f.read().decode("gbk")
            self.assertTrue(text.startswith("REGEDIT4"))
            self.assertIn("KvtTest_Protocol_Catalog9\\Catalog_Entries\\000000000005]", text)

            # One namespace provider by its name; never one of the system's own.
            code, report = prog.repair("winsock,winsock-remove-namespace:kvt program files,"
                                       "winsock-remove-namespace:Kvt Tcpip")
            self.assertEqual(code, EXIT_FAILED, report)
            steps = outcomes(report)
            self.assertEqual(steps["winsock"][0], "nothing to do", report)
            self.assertEqual(steps["winsock-remove-namespace:kvt program files"][0], "done", report)
            self.assertIn("system itself", report)
            shown = batch(self.work, ['reg query "%s"' % entry5, 'reg query "%s" /s' % namespaces])
            self.assertNotIn("PackedCatalogItem", shown[0])
            self.assertEqual(re.findall(r"Catalog_Entries\\(\d+)", shown[1]),
                             ["000000000001", "000000000002"])
            self.assertNotIn("KvtLsp", shown[1])
            self.assertIn("mswsock", shown[1])
        finally:
            batch(self.work, ['reg delete "%s" /f' % PARAMETERS, 'reg import "%s"' % win(saved)])
            shutil.rmtree(os.path.dirname(provider), ignore_errors=True)
            prog.remove()

    def test_3_refused_lists_change_nothing(self):
        # The parsing is tested natively; here the program's end and its log.
        prog = Program()
        try:
            for steps, why in [("browser,frobnicate", "unknown step"),
                               ("browser,activex-block:{nope}", "class identifier")]:
                code, report = prog.repair(steps)
                self.assertEqual(code, EXIT_REFUSED, steps)
                self.assertEqual(report, "", steps)
                self.assertIn(why, read_log(prog.path), steps)
            self.assertEqual(reg_values(self.work, MAIN)[MAIN], self.before[MAIN])
            self.assertEqual(prog.backups(), [])
        finally:
            prog.remove()

    def test_4_backup_folder_that_cannot_be_made(self):
        blocker = os.path.join(self.work, "not-a-folder")
        with open(blocker, "w") as f:
            f.write("a file where the backup folder would be")
        prog = Program({"RegistryBackupPath": win(blocker) + "\\Backups\\"})
        try:
            code, report = prog.repair("browser,activex-block:%s,file-association:TXT,info"
                                       % CLSID)
            self.assertEqual(code, EXIT_FAILED, report + read_log(prog.path))
            steps = outcomes(report)
            for step in ("browser", "activex-block:" + CLSID, "file-association:TXT"):
                self.assertEqual(steps[step][0], "failed", report)
                self.assertIn("backup folder cannot be made", steps[step][1])
                self.assertEqual(steps[step][2], "")
            self.assertEqual(steps["info"][0], "done")
            self.assertEqual(reg_values(self.work, *self.watched), self.before)
        finally:
            prog.remove()

    def test_6_info_reads_commands_as_they_run(self):
        # The text files' command as Wine writes its own: the standard one in
        # other letters and quotes, which runs the same.
        fixture = reg_file(self.work, "quoted.reg",
                           '[HKEY_CLASSES_ROOT\\txtfile\\shell\\open\\command]\n'
                           '@="\\"C:\\\\WINDOWS\\\\system32\\\\Notepad.exe\\" \\"%1\\""\n')
        monitors = r"HKLM\System\CurrentControlSet\Control\Print\Monitors"
        shown = batch(self.work, ['reg import "%s"' % win(fixture), 'reg query "%s"' % monitors])
        prog = Program()
        try:
            code, report = prog.repair("info")
            self.assertEqual(code, EXIT_DONE, report + read_log(prog.path))
            # A fresh prefix has no command for some types; those are listed,
            # and counted, but the text files' command is the standard one.
            listed = re.findall(r"^info/file-association: (\w+) = ", report, re.M)
            self.assertIn("%d file associations differ" % len(listed),
                          outcomes(report)["info"][1], report)
            self.assertNotIn("TXT", listed, report)
            points = re.findall(r"^info/load-point: (\d+) ([^:\r\n]*): ", report, re.M)
            self.assertTrue(points, report)
            for number, name in points:
                self.assertTrue(name.strip(), "load point of type %s without its name" % number)
            # The print monitors the registry lists are named as such.
            if re.search(r"\\Monitors\\[^\r\n]+", shown[1]):
                self.assertIn(("25", "打印监视器"), points, report)
        finally:
            prog.remove()

    def test_5_browser_functions(self):
        # The browser's own re-registration would open a browser window under
        # Wine and stay: without its program only the libraries register.
        prefix = os.environ.get("WINEPREFIX", os.path.join(BUILD, "wineprefix"))
        browser = os.path.join(prefix, "drive_c", "Program Files", "Internet Explorer",
                               "iexplore.exe")
        hidden = browser + ".kvt-hidden"
        marshaller = r"HKLM\Software\Classes\CLSID\{00020424-0000-0000-C000-000000000046}"
        saved = os.path.join(self.work, "marshaller.reg")
        prog = Program()
        try:
            if os.path.exists(browser):
                os.rename(browser, hidden)
            # oleaut32's registration writes its standard marshaller class back.
            shown = batch(self.work, ['reg export "%s" "%s" /y' % (marshaller, win(saved)),
                                      'reg delete "%s" /f' % marshaller,
                                      'reg query "%s"' % marshaller])
            self.assertNotIn("InprocServer32", shown[2])
            code, report = prog.repair("browser-functions")
            self.assertEqual(code, EXIT_DONE, report + read_log(prog.path))
            outcome, _, backup = outcomes(report)["browser-functions"]
            self.assertEqual(outcome, "done")
            with open(unix(backup), "rb") as f:
                head = f.read(200)
            self.assertTrue(head.startswith(b"REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\Software\\Classes]"),
                            head)
            shown = batch(self.work, ['reg query "%s\\InprocServer32"' % marshaller])
            self.assertIn("oleaut32", shown[0].lower())
        finally:
            if os.path.exists(hidden):
                os.rename(hidden, browser)
            if os.path.exists(saved):
                batch(self.work, ['reg import "%s"' % win(saved)])
            prog.remove()


if __name__ == "__main__":
    unittest.main()
