#!/usr/bin/env python3
"""The process list against independent views of the same processes under
Wine: Wine's own WMI ("wmic process get ...", UTF-16 output read through
iconv) for ids, parent ids, names and thread counts, and the Linux process
table ("ps -o args") for the helper's arguments."""
import os
import select
import subprocess
import unittest

BUILD = os.environ["KORVANTA_BUILD"]
WINE_RUN = os.environ["KORVANTA_WINE_RUN"]
HELPER = os.path.join(BUILD, "tests", "inspection_helper", "proc_helper.exe")


def run(*args):
    return subprocess.run([WINE_RUN, *args], stdout=subprocess.PIPE, stdin=subprocess.DEVNULL,
                          timeout=120, check=True).stdout


def our_list():
    rows = {}
    for line in run(HELPER, "list").decode("utf-8").splitlines():
        f = line.split("\t")
        if len(f) == 8:
            rows[int(f[0])] = {"parent": int(f[1]), "threads": int(f[2]), "file": f[3],
                               "base": f[4], "account": f[5], "full": f[6], "short": f[7]}
    return rows


def wmic_list():
    raw = run("wmic", "process", "get", "Name,ProcessId,ParentProcessId,ThreadCount")
    enc = "UTF-16" if raw[:2] in (b"\xff\xfe", b"\xfe\xff") else "UTF-16LE"
    text = subprocess.run(["iconv", "-f", enc, "-t", "UTF-8"], input=raw, stdout=subprocess.PIPE,
                          check=True).stdout.decode("utf-8")
    lines = [l.rstrip("\r") for l in text.splitlines() if l.strip()]
    header = lines[0].lstrip("\ufeff")
    lines = [header] + lines[1:]
    names = header.split()
    starts = [header.index(n) for n in names]
    rows = {}
    for line in lines[1:]:
        cols = {}
        for i, n in enumerate(names):
            end = starts[i + 1] if i + 1 < len(names) else len(line)
            cols[n.lower()] = line[starts[i]:end].strip()
        rows[int(cols["processid"])] = {"name": cols["name"], "parent": int(cols["parentprocessid"]),
                                        "threads": int(cols["threadcount"])}
    return rows


class ProcessListOracles(unittest.TestCase):
    def setUp(self):
        self.helper = subprocess.Popen([WINE_RUN, HELPER, "sleep", "arg 2"],
                                       stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        ready, _, _ = select.select([self.helper.stdout], [], [], 60)
        self.assertTrue(ready, "the helper did not start")
        words = self.helper.stdout.readline().decode().split()
        self.helper.stdout.close()
        self.assertEqual(words[0], "ready")
        self.pid = int(words[1])

    def tearDown(self):
        self.helper.stdin.close()
        self.helper.wait(timeout=30)

    def test_ids_parents_names_and_threads_agree_with_wmic(self):
        ours = our_list()
        theirs = wmic_list()
        self.assertIn(self.pid, ours)
        self.assertIn(self.pid, theirs)
        common = set(ours) & set(theirs)
        self.assertGreater(len(common), 3)
        for pid in sorted(common):
            o, t = ours[pid], theirs[pid]
            self.assertEqual(o["parent"], t["parent"], pid)
            self.assertEqual(o["base"].lower(), t["name"].lower(), pid)
        # Thread counts of other processes may change between the two snapshots.
        self.assertEqual(ours[self.pid]["threads"], theirs[self.pid]["threads"])

    def test_arguments_agree_with_the_linux_process_table(self):
        ours = our_list()[self.pid]
        self.assertEqual(ours["short"], 'sleep "arg 2"')
        self.assertTrue(ours["full"].endswith(ours["short"]))
        ps = subprocess.run(["ps", "-eo", "args"], stdout=subprocess.PIPE, check=True)
        lines = [l for l in ps.stdout.decode("utf-8", "replace").splitlines()
                 if "proc_helper.exe" in l and " sleep " in l]
        self.assertTrue(lines, "helper not in ps")
        # Linux shows the arguments without the quoting of the Windows command line.
        self.assertTrue(any(l.endswith(" sleep arg 2") for l in lines), lines)


if __name__ == "__main__":
    unittest.main()
