#!/usr/bin/env python3
"""The update server list in the settings file, read and written by Python's
configparser (code page 936) on the other side of kvupdate."""
import configparser
import os
import subprocess
import tempfile
import unittest

KVUPDATE = os.path.join(os.environ.get("KORVANTA_HOST_BIN", ""), "kvupdate")
SECTION = "DavazezUpdate"


def read_cfg(folder):
    cfg = configparser.ConfigParser(interpolation=None)
    cfg.optionxform = str
    with open(os.path.join(folder, "KorvantaConfig", "Korvanta.cfg"), encoding="gbk") as f:
        cfg.read_file(f)
    return cfg


def write_cfg(folder, cfg):
    os.makedirs(os.path.join(folder, "KorvantaConfig"), exist_ok=True)
    with open(os.path.join(folder, "KorvantaConfig", "Korvanta.cfg"), "w", encoding="gbk",
              newline="\r\n") as f:
        cfg.write(f, space_around_delimiters=False)


def kvupdate(*args):
    out = subprocess.run([KVUPDATE, *args], check=True, capture_output=True, text=True).stdout
    return [line.split("\t") for line in out.splitlines()]


class UpdateServerFile(unittest.TestCase):
    def test_first_start_writes_the_built_in_servers(self):
        with tempfile.TemporaryDirectory() as folder:
            write_cfg(folder, configparser.ConfigParser())
            self.assertEqual(kvupdate("load", folder), [])
            cfg = read_cfg(folder)[SECTION]
            self.assertEqual(cfg["UpdateServerCount"], "2")
            self.assertEqual(cfg["UpdateServer1Title"], "澄岚工坊更新服务器#2(双线)")
            self.assertEqual(cfg["UpdateServer1Description"], "澄岚工坊更新服务器#2(电信+网通双线)")
            self.assertEqual(cfg["UpdateServer2Title"], "澄岚工坊更新服务器#1(电信)")
            self.assertEqual(cfg["UpdateServer1InUse"], "0")
            self.assertEqual(cfg["UpdateServer2InUse"], "1")
            self.assertEqual(cfg["UpdateServer2InfoFile"], "/zh/files/KorvantaUpdateInfo.zip")
            rows = kvupdate("load", folder)
            self.assertEqual([r[0] for r in rows],
                             ["澄岚工坊更新服务器#2(双线)", "澄岚工坊更新服务器#1(电信)"])
            self.assertEqual(read_cfg(folder)[SECTION]["Version"], "2")

    def test_removing_renumbers_and_drops_the_keys_beyond(self):
        with tempfile.TemporaryDirectory() as folder:
            cfg = configparser.ConfigParser(interpolation=None)
            cfg.optionxform = str
            cfg["Korvanta"] = {"MainVersion": "1.0"}
            servers = {"Version": "2", "UpdateServerCount": "4"}
            for i in range(1, 5):
                servers.update({f"UpdateServer{i}Title": f"镜像{i}",
                                f"UpdateServer{i}Name": f"m{i}.example.org",
                                f"UpdateServer{i}Port": str(8000 + i),
                                f"UpdateServer{i}InfoFile": "/info.zip",
                                f"UpdateServer{i}InUse": "1",
                                f"UpdateServer{i}Password": f"old{i}"})
            cfg[SECTION] = servers
            write_cfg(folder, cfg)
            rows = kvupdate("remove", folder, "1", "3")
            self.assertEqual([r[0] for r in rows], ["镜像2", "镜像4"])
            after = read_cfg(folder)
            self.assertEqual(after["Korvanta"]["MainVersion"], "1.0")
            section = after[SECTION]
            self.assertEqual(section["UpdateServerCount"], "2")
            self.assertEqual(section["UpdateServer1Name"], "m2.example.org")
            self.assertEqual(section["UpdateServer2Port"], "8004")
            self.assertFalse([k for k in section if k.startswith(("UpdateServer3", "UpdateServer4"))])
            # A plain password of an older list is never written back in the clear.
            self.assertNotIn("old2", section.get("UpdateServer1Password", ""))


if __name__ == "__main__":
    unittest.main()
