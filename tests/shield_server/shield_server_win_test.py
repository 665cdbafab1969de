#!/usr/bin/env python3
"""KorvantaShield.exe registered and removed under Wine, read with outside tools.

- "/REGSERVER": reg query finds the ProgID's class identifier and the class's
  LocalServer32 naming the program; a second run leaves the same keys.
- "/UNREGSERVER": the keys are gone.
- python3-pefile reads the version strings and the TYPELIB resource.
"""
import os
import subprocess
import sys
import unittest
import uuid

try:
    import pefile
except ImportError:  # a Python of its own beside Debian's, which carries pefile
    sys.path.append("/usr/lib/python3/dist-packages")
    import pefile

SOURCE = os.environ["KORVANTA_SOURCE"]
BUILD = os.environ["KORVANTA_BUILD"]
WINE_RUN = os.environ.get("KORVANTA_WINE_RUN", os.path.join(SOURCE, "tools", "wine-run"))
SERVER = os.path.join(BUILD, "bin", "KorvantaShield.exe")
MONITOR_CLSID = "{26B87BB0-4A02-42B4-BDE2-E3A28EBE5D23}"
LIBID = "{38FD6B4D-0644-4C25-ACBA-BBB97DB4C822}"
PRODUCT = "卫犀系统实时防护(Korvanta Shield)"


def run(*arguments):
    return subprocess.run([WINE_RUN, *arguments], capture_output=True, timeout=180)


def reg_query(key, *options):
    # Wine's launcher now and then fails to start reg itself ("ShellExecuteEx"
    # in its output, or no output at all; reg always answers, a missing key
    # too): that start is made again.
    for _ in range(3):
        r = run("reg", "query", key, *options)
        out = r.stdout.decode("gbk", errors="replace")
        if "ShellExecuteEx" not in out and out.strip():
            break
    return r.returncode, out


class Registration(unittest.TestCase):
    def test_register_twice_then_unregister(self):
        self.assertEqual(run(SERVER, "/REGSERVER").returncode, 0)
        rc, out = reg_query(r"HKCR\KorvantaShield.cSystemMonitor\CLSID")
        self.assertEqual(rc, 0, out)
        self.assertIn(MONITOR_CLSID, out)
        rc, out = reg_query("HKCR\\CLSID\\" + MONITOR_CLSID + "\\LocalServer32")
        self.assertEqual(rc, 0, out)
        self.assertIn("KorvantaShield.exe", out)
        _, first = reg_query("HKCR\\CLSID\\" + MONITOR_CLSID, "/s")
        _, first_lib = reg_query("HKCR\\TypeLib\\" + LIBID, "/s")

        self.assertEqual(run(SERVER, "/REGSERVER").returncode, 0)
        _, second = reg_query("HKCR\\CLSID\\" + MONITOR_CLSID, "/s")
        _, second_lib = reg_query("HKCR\\TypeLib\\" + LIBID, "/s")
        self.assertEqual(first, second)
        self.assertEqual(first_lib, second_lib)

        self.assertEqual(run(SERVER, "/UNREGSERVER").returncode, 0)
        for key in (r"HKCR\KorvantaShield.cSystemMonitor",
                    "HKCR\\CLSID\\" + MONITOR_CLSID, "HKCR\\TypeLib\\" + LIBID):
            rc, out = reg_query(key)
            self.assertNotEqual(rc, 0, key + ": " + out)

    def test_start_without_switch_ends(self):
        self.assertEqual(run(SERVER).returncode, 0)


class Resources(unittest.TestCase):
    def test_version_strings_and_type_library(self):
        pe = pefile.PE(SERVER)
        strings = {}
        translations = []
        for info in pe.FileInfo[0]:
            if info.Key == b"StringFileInfo":
                for table in info.StringTable:
                    self.assertEqual(table.LangID, b"080404b0")
                    strings.update({k.decode(): v.decode() for k, v in table.entries.items()})
            if info.Key == b"VarFileInfo":
                for var in info.Var:
                    translations.append(var.entry)
        self.assertEqual(strings["FileVersion"], "3.04.0180")
        self.assertEqual(strings["ProductVersion"], "3.04.0180")
        self.assertEqual(strings["FileDescription"], PRODUCT)
        self.assertEqual(strings["ProductName"], PRODUCT)
        self.assertEqual(strings["LegalTrademarks"], PRODUCT)
        self.assertEqual(strings["InternalName"], "KorvantaShield")
        self.assertEqual(strings["OriginalFilename"], "KorvantaShield.exe")
        self.assertEqual(strings["OLESelfRegister"], "")
        fixed = pe.VS_FIXEDFILEINFO[0]
        self.assertEqual((fixed.FileVersionMS, fixed.FileVersionLS), (0x00030004, 0x000000B4))
        self.assertIn({b"Translation": "0x0804 0x04b0"}, translations)

        libs = [e for e in pe.DIRECTORY_ENTRY_RESOURCE.entries
                if e.name is not None and str(e.name) == "TYPELIB"]
        self.assertEqual(len(libs), 1)
        item = libs[0].directory.entries[0]
        self.assertEqual(item.id, 1)
        data_entry = item.directory.entries[0].data.struct
        data = pe.get_data(data_entry.OffsetToData, data_entry.Size)
        self.assertEqual(data[:4], b"MSFT")
        self.assertIn(uuid.UUID(LIBID).bytes_le, data)
        self.assertIn("澄岚工坊-卫犀系统实时防护(Korvanta Shield)".encode("gbk"), data)


if __name__ == "__main__":
    unittest.main()
