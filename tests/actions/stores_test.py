#!/usr/bin/env python3
"""The user store files read and written independently of the program.

A reader and writer of the store encoding built from struct and the "gbk"
codec: every store the program writes (kvstore sample) is decoded here and
must re-encode to the same bytes, and every store written here is decoded by
the program (kvstore dump) to the same values. The built-in exclusion list is
deciphered with an RC4 written here.
"""
import json
import os
import struct
import subprocess
import sys
import tempfile
import unittest

try:
    import pefile
except ImportError:  # Debian's python3-pefile beside another interpreter
    sys.path.append('/usr/lib/python3/dist-packages')
    import pefile

HOST_BIN = os.environ.get("KORVANTA_HOST_BIN", "")
KVSTORE = os.path.join(HOST_BIN, "kvstore")
CORE_EXCLUDE_KEY = b"!m3Kd&9)pW~z5Ya=8c"
REPAIR_RECIPE_KEY = b"Rw5]Gh2:Nq8{Ld4~Ja"
BLOCK = 1024000
FIXTURES = os.path.join(os.environ.get("KORVANTA_FIXTURES", ""), "actions")


# --- the encoding ---------------------------------------------------------

class Reader:
    def __init__(self, data, pos=0):
        self.data, self.pos = data, pos

    def take(self, n):
        if self.pos + n > len(self.data):
            raise ValueError("past the end")
        b = self.data[self.pos:self.pos + n]
        self.pos += n
        return b

    def T(self):
        (n,) = struct.unpack("<H", self.take(2))
        return self.take(n).decode("gbk")

    def I(self):
        return struct.unpack("<i", self.take(4))[0]

    def B(self):
        (v,) = struct.unpack("<h", self.take(2))
        return v != 0

    def D(self):
        return struct.unpack("<d", self.take(8))[0]

    def array(self, read_item):
        (dims,) = struct.unpack("<H", self.take(2))
        if dims == 0:
            return []
        assert dims == 1, dims
        count, lower = struct.unpack("<Ii", self.take(8))
        assert lower == 0
        return [read_item(self) for _ in range(count)]


class Writer:
    def __init__(self):
        self.out = bytearray()

    def T(self, s):
        b = s.encode("gbk")
        self.out += struct.pack("<H", len(b)) + b

    def I(self, v):
        self.out += struct.pack("<i", v)

    def B(self, v):
        self.out += struct.pack("<h", -1 if v else 0)

    def D(self, v):
        self.out += struct.pack("<d", v)

    def array(self, items, write_item):
        if not items:
            self.out += struct.pack("<H", 0)
            return
        self.out += struct.pack("<HIi", 1, len(items), 0)
        for it in items:
            write_item(self, it)


# Item records: field name and kind (T text, I 32-bit, B flag, D date,
# or a nested schema for an array of records).
SHORTCUT = [("Name", "T"), ("ShortcutType", "I"), ("Targets", "T"), ("Description", "T"),
            ("ReservedText", "T"), ("Icon", "I")]
SCHEDULE = [("Name", "T"), ("Frequency", "I"), ("Day", "T"), ("Time", "T"), ("Task", "I"),
            ("Enabled", "I"), ("Targets", "T"), ("DeepProcess", "B"), ("Background", "B"),
            ("FinishAction", "I"), ("Reserved1", "I"), ("Reserved2", "I"), ("Reserved3", "I"),
            ("ReservedText1", "T"), ("ReservedText2", "T"), ("ReservedText3", "T"),
            ("Description", "T"), ("LastRunTime", "T"), ("LastRunResult", "T")]
OLD_SCHEDULE = [("Name", "T"), ("Frequency", "I"), ("Day", "T"), ("Time", "T"), ("Task", "I"),
                ("Enabled", "I"), ("Targets", "T"), ("DeepProcess", "B"), ("Background", "B"),
                ("Description", "T"), ("LastRunTime", "T"), ("LastRunResult", "T")]
FS_AUTO = [("Pattern", "T"), ("Action", "I")]
SC_AUTO = [("ChangeKind", "I"), ("ObjectIndex", "I"), ("Key", "T"), ("ReservedText", "T"),
           ("Action", "I")]
PENDING = [("Text", "T"), ("File", "T"), ("FullFileInfo", "T"), ("ScannedTime", "D"),
           ("FileSize", "I"), ("FileType", "I"), ("ThreatName", "T"), ("ThreatStatus", "I"),
           ("ThreatType", "T"), ("Description", "T"), ("guid", "T"), ("Index", "I"),
           ("IsMemory", "B"), ("Pending", "B"), ("ThreatScanMethod", "I"), ("User", "T"),
           ("ActionResult", "T"), ("AutoAction", "I"), ("ScanContent", "I"), ("SavedFlag", "B")]
DETAIL = [("Path", "T"), ("ThreatName", "T"), ("StatusText", "T"), ("FoundTime", "T"),
          ("Status", "I"), ("ScanMethod", "I"), ("FileInfo", "T")]
# Details is an array followed by its count (DetailCount), as a store's Items.
ENTRY = [("Title", "T"), ("StartTime", "T"), ("EndTime", "T"), ("ScannedFiles", "I"),
         ("ThreatCount", "I"), ("Cleaned", "I"), ("Kind", "I"), ("Action", "I"),
         ("Details", DETAIL), ("UserName", "T"), ("ResultText", "T")]
QUARANTINE = [("guid", "T"), ("SourcePath", "T"), ("QuarantineFile", "T"), ("QuarantineTime", "D"),
              ("ThreatName", "T"), ("OldListText", "T"), ("ThreatIndex", "I"),
              ("QuarantineKind", "I"), ("Reserved", "I"), ("DisplayPath", "T"),
              ("ThreatType", "I"), ("FileType", "I"), ("FileSize", "I"), ("ScanMethod", "I"),
              ("StatusBefore", "I"), ("User", "T"), ("Computer", "T"), ("CreationTime", "D"),
              ("ModifyTime", "D"), ("LastAccessTime", "D"), ("ActionText", "T"),
              ("StreamName", "T")]
OLD_QUARANTINE = [("guid", "T"), ("SourcePath", "T"), ("QuarantineFile", "T"),
                  ("QuarantineTime", "T"), ("ThreatName", "T"), ("OldListText", "T"),
                  ("ThreatIndex", "I"), ("QuarantineKind", "I")]
REBOOT = [("Path", "T"), ("ReservedText", "T"), ("Done", "I")]
RECIPE = [("NamePrefix", "T"), ("Method", "I"), ("Recipe", "T")]
TEXT = "T"


def read_value(r, kind):
    if kind == "T":
        return r.T()
    return {f: read_field(r, k) for f, k in kind} if isinstance(kind, list) else None


def read_field(r, k):
    if isinstance(k, list):
        items = r.array(lambda rr: read_value(rr, k))
        count = r.I()
        assert 0 <= count <= len(items)
        return items[:count]
    return getattr(r, k)()


def write_value(w, kind, v):
    if kind == "T":
        w.T(v)
        return
    for f, k in kind:
        write_field(w, k, v[f])


def write_field(w, k, v):
    if isinstance(k, list):
        w.array(v, lambda ww, it: write_value(ww, k, it))
        w.I(len(v))
    else:
        getattr(w, k)(v)


def read_store(data, item):
    r = Reader(data)
    s = {"Title": r.T(), "Version": r.T(), "SavedTime": r.T()}
    items = r.array(lambda rr: read_value(rr, item))
    count = r.I()
    assert 0 <= count <= len(items)
    s["Items"] = items[:count]
    return s


def write_store(s, item, extra=()):
    w = Writer()
    w.T(s["Title"])
    w.T(s["Version"])
    w.T(s["SavedTime"])
    w.array(list(s["Items"]) + list(extra), lambda ww, it: write_value(ww, item, it))
    w.I(len(s["Items"]))
    return bytes(w.out)


HEADER_INDEX = [("Kind", "I"), ("Offset", "I")]


def read_history_header(data):
    r = Reader(data)
    h = {"Title": r.T(), "Version": r.T(), "SavedTime": r.T()}
    h["Index"] = r.array(lambda rr: [rr.I(), rr.I()])
    for f in ("EntryCount", "ReservedSize", "ScanCount", "TotalScannedFiles", "TotalCleaned"):
        h[f] = r.I()
    return h, r.pos


def write_history_header(h):
    w = Writer()
    w.T(h["Title"])
    w.T(h["Version"])
    w.T(h["SavedTime"])
    w.array(h["Index"], lambda ww, x: (ww.I(x[0]), ww.I(x[1])))
    for f in ("EntryCount", "ReservedSize", "ScanCount", "TotalScannedFiles", "TotalCleaned"):
        w.I(h[f])
    return bytes(w.out)


def rc4(key, data):
    s = list(range(256))
    j = 0
    for i in range(256):
        j = (j + s[i] + key[i % len(key)]) & 0xFF
        s[i], s[j] = s[j], s[i]
    i = j = 0
    out = bytearray()
    for b in data:
        i = (i + 1) & 0xFF
        j = (j + s[i]) & 0xFF
        s[i], s[j] = s[j], s[i]
        out.append(b ^ s[(s[i] + s[j]) & 0xFF])
    return bytes(out)


def swapped(data):
    """Each block of 1,024,000 bytes reversed."""
    return b"".join(data[i:i + BLOCK][::-1] for i in range(0, len(data), BLOCK))


# --- the program's side ---------------------------------------------------

def kvstore(*args):
    p = subprocess.run([KVSTORE, *args], capture_output=True, check=False)
    if p.returncode != 0:
        raise AssertionError("kvstore %s failed: %s" % (args, p.stderr.decode(errors="replace")))
    return p.stdout


def win(path):
    return path.replace("/", "\\")


class ProgramWritesPythonReads(unittest.TestCase):
    def sample(self, kind, name, folder="KorvantaConfig"):
        base = tempfile.mkdtemp()
        kvstore("sample", kind, base)
        path = os.path.join(base, folder, name)
        with open(path, "rb") as f:
            return base, f.read()

    def roundtrip(self, data, item):
        s = read_store(data, item)
        self.assertEqual(write_store(s, item), data, "re-encoding gives the same bytes")
        return s

    def test_shortcuts(self):
        _, data = self.sample("shortcuts", "KorvantaShortcuts.dat")
        s = self.roundtrip(data, SHORTCUT)
        self.assertEqual((s["Title"], s["Version"]), ("Korvanta Shortcut DB", "2.7"))
        self.assertEqual([i["Name"] for i in s["Items"][:7]],
                         ["所有硬盘", "所有光盘", "可移动媒体", "我的文档", "内存进程", "系统区", "注册表"])
        self.assertEqual(s["Items"][7]["Targets"], "D:\\游戏\\|/Memory")
        self.assertEqual([i["Icon"] for i in s["Items"]], [0, 1, 2, 3, 4, 5, 6, 7])

    def test_schedules(self):
        _, data = self.sample("schedules", "KorvantaSchedules.dat")
        s = self.roundtrip(data, SCHEDULE)
        self.assertEqual((s["Title"], s["Version"]), ("Korvanta Schedule DB", "3.0"))
        got = [(i["Name"], i["Frequency"], i["Time"], i["Task"], i["Targets"], i["Background"],
                i["Enabled"], i["FinishAction"]) for i in s["Items"]]
        self.assertEqual(got, [
            ("卫犀启动自动扫描内存", 3, "", 0, "/Memory", False, 0, 1),
            ("卫犀启动自动智能更新", 3, "", 1, "", True, 0, 1),
            ("卫犀每天中午自动智能更新", 0, "12:30", 1, "", True, 0, 1)])

    def test_core_exclusions_decipher_to_the_built_in_texts(self):
        base, data = self.sample("kex", "KorvantaCore.kex", "KorvantaData")
        s = self.roundtrip(data, TEXT)
        self.assertEqual((s["Title"], s["Version"]), ("Korvanta Exclude File List DB", "3.1"))
        plain = []
        for hex_text in s["Items"]:
            self.assertEqual(hex_text, hex_text.upper())
            plain.append(rc4(CORE_EXCLUDE_KEY, bytes.fromhex(hex_text)).decode("gbk"))
        w, y = "C:\\WINDOWS\\", "C:\\WINDOWS\\system32\\"
        p, ps = "C:\\Documents and Settings\\张三\\", "C:\\Documents and Settings\\"
        c, d = win(base) + "\\KorvantaConfig\\", win(base) + "\\KorvantaData\\"
        g = "C:\\Program Files\\Korvanta"
        expected = [
            w + "Driver Cache\\i386\\driver.cab", w + "Driver Cache\\i386\\sp?.cab",
            w + "ServicePackFiles\\i386\\adminpak.msi", w + "ServicePackFiles\\i386\\sp?.cab",
            w + "ServicePackFiles\\i386\\sqlrun.cab", w + "ServicePackFiles\\i386\\wms.cab",
            w + "SoftwareDistribution\\DataStore\\Logs\\edb.log",
            w + "SoftwareDistribution\\DataStore\\Logs\\tmp.edb",
            w + "SoftwareDistribution\\DataStore\\DataStore.edb",
            y + "adminpak.msi", y + "config\\software.LOG", y + "config\\system.LOG",
            y + "config\\SAM.LOG", y + "config\\SECURITY.LOG", y + "config\\default.LOG",
            p + "ntuser.dat.LOG", p + "Recent\\*.lnk",
            p + "Local Settings\\Application Data\\Microsoft\\Windows\\UsrClass.dat.LOG",
            "C:\\WINDOWS\\TEMP\\~KTU\\",
            ps + "NetworkService\\ntuser.dat.LOG", ps + "LocalService\\ntuser.dat.LOG",
            ps + "Default User\\ntuser.dat.LOG",
            c + "Korvanta*.cfg", c + "Korvanta*.txt", c + "Korvanta*.tmp", c + "Korvanta*.dat",
            d + "Korvanta*.ktf", d + "Korvanta*.kph", d + "Korvanta*.ksc", d + "Korvanta*.kri",
        ] + [g + "\\" + n for n in (
            "Korvanta.exe", "KorvantaShield.exe", "KorvantaShieldLog.txt", "KorvantaOEM.dat",
            "KorvantaInfo.dat", "KorvantaSchedule.dat", "KorvantaCore.kcb",
            "KorvantaCore.kft", "KorvantaCore.ktc", "KorvantaCore.kri", "KorvantaCore.kph",
            "KorvantaCore.kex", "KorvantaCore.kpd", "KorvantaUpdate.ktx", "KorvantaCore.khs",
            "KorvantaCore.ksc", "KorvantaExtension.kpv", "QuorlinPorts.dat")]
        self.assertEqual(plain, expected)

    def test_user_exclusions(self):
        _, data = self.sample("user-exclude", "KorvantaExcludeList.dat")
        s = self.roundtrip(data, TEXT)
        self.assertEqual((s["Title"], s["Version"]), ("User Exclude File List DB", "3.5"))
        self.assertEqual(s["Items"], ["D:\\游戏\\*.exe", "E:\\Tools\\x[1].com"])

    def test_auto_actions(self):
        _, data = self.sample("fs-auto", "KorvantaAutoActionList.dat")
        s = self.roundtrip(data, FS_AUTO)
        self.assertEqual(s["Title"], "Korvanta File System Auto Action List DB")
        self.assertEqual(s["Items"], [{"Pattern": "c:\\下载\\病毒.EXE", "Action": 4},
                                      {"Pattern": "C:\\tmp\\a.scr", "Action": 2}])
        _, data = self.sample("sc-auto", "KorvantaSystemChangeAutoActionList.dat")
        s = self.roundtrip(data, SC_AUTO)
        self.assertEqual(s["Title"], "Korvanta System Change Auto Action List DB")
        self.assertEqual(s["SavedTime"], "")
        self.assertEqual([(i["ChangeKind"], i["ObjectIndex"], i["Key"], i["Action"])
                          for i in s["Items"]], [(0, 5, "启动项", 2), (3, 24, "a.lnk", 1)])

    def test_pending(self):
        _, data = self.sample("pending", "KorvantaPendingThreatList.dat")
        s = self.roundtrip(data, PENDING)
        self.assertEqual((s["Title"], s["Version"]), ("Korvanta Pending Threat List DB", "3.0"))
        self.assertEqual(len(s["Items"]), 1)  # the handled threat is not kept
        p = s["Items"][0]
        self.assertEqual((p["Text"], p["ThreatName"], p["Index"], p["ThreatStatus"]),
                         ("恶意文本", "Trojan.木马.a", 12, 0))
        self.assertEqual((p["User"], p["ScanContent"], p["SavedFlag"], p["FileSize"]),
                         ("张三", 7, True, 4))
        self.assertGreater(p["ScannedTime"], 40000)  # a day count after 2009
        # The record ends with its two-byte flag, then Count.
        self.assertEqual(data[-6:], b"\xff\xff" + struct.pack("<i", 1))

    def test_history_layout(self):
        _, data = self.sample("history", "KorvantaHistories.dat")
        h, end = read_history_header(data)
        self.assertEqual(write_history_header(h), data[:end])
        self.assertEqual((h["Title"], h["Version"], h["EntryCount"], h["ReservedSize"]),
                         ("Korvanta History Logs DB", "3.1", 3, 100000))
        self.assertEqual((h["ScanCount"], h["TotalScannedFiles"], h["TotalCleaned"]), (2, 600, 3))
        self.assertEqual(data[end:99999], bytes(99999 - end), "zeros up to the data area")
        self.assertEqual(h["Index"][0], [0, 99999])
        pos = 99999
        for n, (kind, offset) in enumerate(h["Index"]):
            self.assertEqual((kind, offset), (n % 2, pos))
            r = Reader(data, offset)
            e = read_value(r, ENTRY)
            w = Writer()
            write_value(w, ENTRY, e)
            self.assertEqual(bytes(w.out), data[offset:r.pos])
            self.assertEqual(e["Title"], "扫描结束 %d" % n)
            self.assertEqual(len(e["Details"]), n)
            pos = r.pos  # the next entry starts on the 0 byte that ended this one
        self.assertEqual(len(data), pos + 1)
        self.assertEqual(data[-1], 0)


    def test_reboot_list(self):
        _, data = self.sample("reboot", "KorvantaPendingRebootList.dat")
        s = self.roundtrip(data, REBOOT)
        self.assertEqual((s["Title"], s["Version"]), ("Korvanta Pending Reboot List DB", "3.0"))
        self.assertEqual(s["Items"], [{"Path": "c:\\病毒\\a.exe", "ReservedText": "", "Done": 0},
                                      {"Path": "D:\\b.scr", "ReservedText": "", "Done": 1}])

    def test_quarantine_list_and_files(self):
        base = tempfile.mkdtemp()
        os.makedirs(os.path.join(base, "threats"))
        sources = {1: os.urandom(BLOCK + 7), 2: b""}
        for n, content in sources.items():
            with open(os.path.join(base, "threats", "病毒%d.exe" % n), "wb") as f:
                f.write(content)
        kvstore("sample", "quarantine", base)
        with open(os.path.join(base, "KorvantaConfig", "KorvantaQuarantinesEx.dat"), "rb") as f:
            data = f.read()
        s = self.roundtrip(data, QUARANTINE)
        self.assertEqual((s["Title"], s["Version"]), ("Korvanta Quarantine DB", "3.1"))
        self.assertEqual(len(s["Items"]), 2)
        for n, r in enumerate(s["Items"], 1):
            guid = "0000000%d-0000-0000-0000-000000000000" % n
            qfile = win(base) + "\\Quarantine\\" + guid + ".quax"
            self.assertEqual((r["guid"], r["QuarantineFile"], r["QuarantineKind"]), (guid, qfile, 6))
            self.assertEqual(r["SourcePath"], win(base) + "\\threats\\病毒%d.exe" % n)
            self.assertEqual((r["ThreatName"], r["ThreatIndex"], r["DisplayPath"]),
                             ("Trojan.木马.%d" % n, 10 + n, "显示路径%d" % n))
            self.assertEqual((r["FileType"], r["FileSize"], r["ThreatType"], r["StatusBefore"]),
                             (2, 100 * n, 3, 0))
            self.assertEqual((r["User"], r["Computer"], r["ActionText"], r["StreamName"]),
                             ("张三", "KV-PC", "发现威胁", ""))
            self.assertGreater(r["QuarantineTime"], 40000)
            self.assertGreater(r["ModifyTime"], 40000)
            with open(os.path.join(base, "Quarantine", guid + ".quax"), "rb") as f:
                self.assertEqual(f.read(), swapped(sources[n]))
            self.assertFalse(os.path.exists(os.path.join(base, "threats", "病毒%d.exe" % n)))

    def test_swap_matches_block_reversal(self):
        folder = tempfile.mkdtemp()
        src, dst, back = (os.path.join(folder, n) for n in ("src", "dst", "back"))
        for size in (2 * BLOCK + 1, 0, BLOCK):
            content = os.urandom(size)
            with open(src, "wb") as f:
                f.write(content)
            # A longer file already at the destination leaves no tail behind.
            with open(dst, "wb") as f:
                f.write(b"x" * (size + 100))
            self.assertEqual(kvstore("swap", src, dst).strip(), b"3")
            with open(dst, "rb") as f:
                self.assertEqual(f.read(), swapped(content), size)
            self.assertEqual(kvstore("swap", dst, back).strip(), b"3")
            with open(back, "rb") as f:
                self.assertEqual(f.read(), content)
        self.assertEqual(kvstore("swap", os.path.join(folder, "missing"), dst).strip(), b"0")


class PythonWritesProgramReads(unittest.TestCase):
    def dump(self, kind, data):
        with tempfile.NamedTemporaryFile(delete=False, suffix=".dat") as f:
            f.write(data)
        try:
            return json.loads(kvstore("dump", kind, f.name))
        finally:
            os.unlink(f.name)

    def check(self, kind, item, items, extra=()):
        s = {"Title": "标题 T", "Version": "9.9", "SavedTime": "2008-6-12 12:49:12", "Items": items}
        got = self.dump(kind, write_store(s, item, extra))
        for k in ("Title", "Version", "SavedTime"):
            self.assertEqual(got[k], s[k])
        self.assertEqual(got["Count"], len(items))
        self.assertEqual(got["Items"], items)

    def test_every_store(self):
        shortcut = {"Name": "快捷", "ShortcutType": 7, "Targets": "C:\\|/Registry",
                    "Description": "说明", "ReservedText": "", "Icon": -1}
        self.check("shortcuts", SHORTCUT, [shortcut, dict(shortcut, Name="第二")])
        sched = {"Name": "任务", "Frequency": 2, "Day": "31", "Time": "23:59", "Task": 0,
                 "Enabled": 1, "Targets": "/Memory", "DeepProcess": True, "Background": False,
                 "FinishAction": 5, "Reserved1": 0, "Reserved2": -1, "Reserved3": 2147483647,
                 "ReservedText1": "", "ReservedText2": "r", "ReservedText3": "",
                 "Description": "描述", "LastRunTime": "2008-6-12 12:49:12",
                 "LastRunResult": "成功"}
        self.check("schedules", SCHEDULE, [sched])
        old = {f: sched[f] for f, _ in OLD_SCHEDULE}
        self.check("old-schedules", OLD_SCHEDULE, [old, dict(old, Background=True)])
        self.check("user-exclude", TEXT, ["D:\\游戏\\*", "", "x" * 300])
        self.check("fs-auto", FS_AUTO, [{"Pattern": "C:\\病毒.exe", "Action": 3}])
        self.check("sc-auto", SC_AUTO, [{"ChangeKind": 3, "ObjectIndex": -5, "Key": "键",
                                         "ReservedText": "", "Action": 2}])
        pending = {f: (0 if k == "I" else False if k == "B" else "") for f, k in PENDING}
        pending.update(Text="", File="C:\\病毒.exe", ScannedTime=39611.53416666667,
                       FileSize=4096, Index=-2, IsMemory=True, SavedFlag=True,
                       ThreatName="UserThreat.00001000", ThreatScanMethod=2, ScanContent=7)
        self.check("pending", PENDING, [pending])
        entry = {"Title": "扫描", "StartTime": "a", "EndTime": "b", "ScannedFiles": 5,
                 "ThreatCount": 1, "Cleaned": 1, "Kind": 0, "Action": 1,
                 "Details": [{"Path": "C:\\病毒.exe", "ThreatName": "T.X", "StatusText": "已清除",
                              "FoundTime": "c", "Status": 1, "ScanMethod": 0, "FileInfo": "i"}],
                 "UserName": "张三", "ResultText": ""}
        self.check("old-history", ENTRY, [entry, dict(entry, Details=[])])

    def test_new_stores(self):
        record = {f: (0 if k == "I" else 0.0 if k == "D" else "") for f, k in QUARANTINE}
        record.update(guid="3F2504E0-4F89-11D3-9A0C-0305E82C3301", SourcePath="C:\\病毒.exe",
                      QuarantineFile="C:\\Q\\3F2504E0-4F89-11D3-9A0C-0305E82C3301.quax",
                      QuarantineTime=39611.53416666667, ThreatName="Worm.蠕虫", ThreatIndex=-1,
                      QuarantineKind=6, ThreatType=4, FileType=2, FileSize=4096, StatusBefore=0,
                      User="张三", ModifyTime=39000.5, ActionText="隔离成功", StreamName=":s")
        self.check("quarantine", QUARANTINE, [record, dict(record, guid="b")])
        old = {"guid": "g", "SourcePath": "C:\\a.exe", "QuarantineFile": "C:\\Q\\g.qua",
               "QuarantineTime": "2008-6-12 12:49:12", "ThreatName": "T", "OldListText": "旧",
               "ThreatIndex": 5, "QuarantineKind": 3}
        self.check("old-quarantine", OLD_QUARANTINE, [old])
        self.check("reboot", REBOOT, [{"Path": "C:\\病毒.exe", "ReservedText": "", "Done": 1}])

    def test_recipes_are_deciphered(self):
        plain = [{"NamePrefix": "Virus.感染", "Method": 1, "Recipe": "B|2"}]
        s = {"Title": "", "Version": "", "SavedTime": "", "Items": [encipher_recipe(r) for r in plain]}
        got = self.dump("kri", write_store(s, RECIPE))
        self.assertEqual(got["Items"], plain)

    def test_old_quarantine_list_converts(self):
        base = tempfile.mkdtemp()
        config = os.path.join(base, "KorvantaConfig")
        os.makedirs(config)
        qua = os.path.join(base, "g1.qua")
        with open(qua, "wb") as f:
            f.write(b"q" * 321)
        old = [{"guid": "g1", "SourcePath": "C:\\病毒.exe", "QuarantineFile": win(qua),
                "QuarantineTime": "2008-6-12 12:49:12", "ThreatName": "Trojan.Agent",
                "OldListText": "旧文本", "ThreatIndex": 7, "QuarantineKind": 3},
               {"guid": "g2", "SourcePath": "D:\\b.exe", "QuarantineFile": "D:\\gone.qua",
                "QuarantineTime": "2009/1/2", "ThreatName": "Worm.X", "OldListText": "",
                "ThreatIndex": 0, "QuarantineKind": 6}]
        s = {"Title": "old", "Version": "1", "SavedTime": "", "Items": old}
        old_path = os.path.join(config, "KorvantaQuarantines.dat")
        with open(old_path, "wb") as f:
            f.write(write_store(s, OLD_QUARANTINE))
        kvstore("convert-quarantines", base)
        self.assertFalse(os.path.exists(old_path))
        with open(os.path.join(config, "KorvantaQuarantinesEx.dat"), "rb") as f:
            new = read_store(f.read(), QUARANTINE)
        self.assertEqual(len(new["Items"]), 2)
        for o, r in zip(old, new["Items"]):
            for k in ("guid", "SourcePath", "QuarantineFile", "ThreatName", "OldListText",
                      "ThreatIndex", "QuarantineKind"):
                self.assertEqual(r[k], o[k])
            self.assertEqual((r["DisplayPath"], r["FileType"], r["ScanMethod"], r["StatusBefore"]),
                             (o["SourcePath"], 2, 0, 6))
            self.assertEqual((r["User"], r["Computer"], r["ActionText"], r["StreamName"]),
                             ("张三", "KV-PC", "", ""))
        # 2008-06-12 12:49:12 and 2009-01-02 as day counts.
        self.assertAlmostEqual(new["Items"][0]["QuarantineTime"], 39611 + (12 * 3600 + 49 * 60 + 12) / 86400)
        self.assertEqual(new["Items"][1]["QuarantineTime"], 39815)
        self.assertEqual((new["Items"][0]["FileSize"], new["Items"][1]["FileSize"]), (321, 0))
        self.assertGreater(new["Items"][0]["ModifyTime"], 40000)

    def test_elements_beyond_count_are_ignored(self):
        self.check("user-exclude", TEXT, ["a"], extra=["b", "c"])

    def test_empty_store_and_broken_ones(self):
        self.check("fs-auto", FS_AUTO, [])
        s = {"Title": "", "Version": "", "SavedTime": "", "Items": ["a"]}
        data = write_store(s, TEXT)
        # Count above the elements; two billion elements; cut short.
        for bad in (data[:-4] + struct.pack("<i", 2),
                    data[:6] + struct.pack("<HIi", 1, 0x7FFFFFFF, 0) + data[16:],
                    data[:-3]):
            with tempfile.NamedTemporaryFile(delete=False) as f:
                f.write(bad)
            p = subprocess.run([KVSTORE, "dump", "user-exclude", f.name], capture_output=True)
            os.unlink(f.name)
            self.assertEqual(p.returncode, 1, bad.hex())

    def test_history_written_here(self):
        entries = []
        for n in range(3):
            entries.append({"Title": "条目%d" % n, "StartTime": "", "EndTime": "",
                            "ScannedFiles": n, "ThreatCount": 0, "Cleaned": 0, "Kind": n,
                            "Action": 0, "Details": [], "UserName": "", "ResultText": "结果"})
        body = bytearray()
        index = []
        for e in entries:
            w = Writer()
            write_value(w, ENTRY, e)
            index.append([e["Kind"], 99999 + len(body)])
            body += w.out + b"\0"
        h = {"Title": "Korvanta History Logs DB", "Version": "3.1", "SavedTime": "s",
             "Index": index + [[0, 0]], "EntryCount": 3, "ReservedSize": 100000,
             "ScanCount": 1, "TotalScannedFiles": 3, "TotalCleaned": 0}
        head = write_history_header(h) + b"\0"
        data = head + bytes(99999 - len(head)) + bytes(body)
        got = self.dump("history", data)
        self.assertEqual(got["EntryCount"], 3)
        self.assertEqual(got["Index"], h["Index"])
        self.assertEqual(got["Entries"], entries)


def encipher_recipe(r):
    def hexed(t):
        return rc4(REPAIR_RECIPE_KEY, t.encode("gbk")).hex().upper()
    return {"NamePrefix": hexed(r["NamePrefix"]), "Method": r["Method"], "Recipe": hexed(r["Recipe"])}


class Repair(unittest.TestCase):
    """Appended programs cut out by the program's recipes, checked with pefile."""

    def setUp(self):
        self.programs = []
        for n in ("one", "two", "three"):
            with open(os.path.join(FIXTURES, "repair", n + ".exe"), "rb") as f:
                self.programs.append(f.read())

    def base_with_recipes(self, recipes):
        base = tempfile.mkdtemp()
        if recipes is not None:
            os.makedirs(os.path.join(base, "KorvantaData"))
            s = {"Title": "Korvanta Repair", "Version": "1.0", "SavedTime": "",
                 "Items": [encipher_recipe({"NamePrefix": p, "Method": 1, "Recipe": r})
                           for p, r in recipes]}
            with open(os.path.join(base, "KorvantaData", "KorvantaCore.kri"), "wb") as f:
                f.write(write_store(s, RECIPE))
        return base

    def repair(self, base, content, threat="Virus.Test", clean=0, stream=0, drop=0, output=None):
        path = os.path.join(base, "host.exe")
        with open(path, "wb") as f:
            f.write(content)
        out = kvstore("repair", base, path, threat, str(clean), str(stream), str(drop),
                      output or path)
        return path, out.strip() == b"1"

    def quarantined(self, base):
        folder = os.path.join(base, "Quarantine")
        files = sorted(os.listdir(folder)) if os.path.isdir(folder) else []
        result = []
        for n in files:
            with open(os.path.join(folder, n), "rb") as f:
                result.append(swapped(f.read()))
        return result

    def test_recipe_table(self):
        one, two, three = self.programs
        cases = [
            # recipe, host, whether repaired, the repaired content
            ("B2", one + two + three, True, two),
            ("B2-0", one + two + three, True, two + three),
            ("B|1", one + two, True, two),
            ("B2-0", one + two, False, None),
            ("B|1", one, False, None),
            ("B2", b"MZ" + b"\0" * 10, False, None),
            ("X2", one + two + three, False, None),
        ]
        for recipe, host, ok, want in cases:
            with self.subTest(recipe=recipe, size=len(host)):
                base = self.base_with_recipes([("virus.", recipe)])
                path, done = self.repair(base, host)
                self.assertEqual(done, ok)
                with open(path, "rb") as f:
                    now = f.read()
                self.assertFalse(os.path.exists(path + ".recovered"))
                if ok:
                    self.assertEqual(now, want)
                    pe = pefile.PE(data=now)
                    self.assertEqual(pe.FILE_HEADER.Machine, 0x8664)
                    # The original, whole, in quarantine with its record.
                    self.assertEqual(self.quarantined(base), [host])
                    with open(os.path.join(base, "KorvantaConfig",
                                           "KorvantaQuarantinesEx.dat"), "rb") as f:
                        s = read_store(f.read(), QUARANTINE)
                    self.assertEqual(s["Items"][0]["SourcePath"], win(path))
                else:
                    self.assertEqual(now, host, "the original stays as it was")
                    self.assertEqual(self.quarantined(base), [])

    def test_default_recipe_drops_the_infected_stream(self):
        one, two, three = self.programs
        base = self.base_with_recipes([("Other.", "B1")])
        path, done = self.repair(base, one + two + three, clean=1, drop=3)
        self.assertTrue(done)
        with open(path, "rb") as f:
            self.assertEqual(f.read(), one + two)
        # Not asked to clean infected files: no default recipe.
        path, done = self.repair(base, one + two + three, clean=0, drop=3)
        self.assertFalse(done)

    def test_output_elsewhere_and_no_recipe_file(self):
        one, two, three = self.programs
        base = self.base_with_recipes([("Virus", "B3")])
        out = os.path.join(base, "out.exe")
        path, done = self.repair(base, one + two + three + one, output=out)
        self.assertTrue(done)
        with open(out, "rb") as f:
            self.assertEqual(f.read(), three)
        with open(path, "rb") as f:
            self.assertEqual(f.read(), one + two + three + one)
        base = self.base_with_recipes(None)
        path, done = self.repair(base, one + two + three, clean=1, drop=2)
        self.assertFalse(done)


if __name__ == "__main__":
    if not os.path.exists(KVSTORE):
        raise SystemExit("kvstore not built: " + KVSTORE)
    unittest.main()
