#!/usr/bin/env python3
"""The connection table as the program reads it under Wine ("net_helper
table") against the host's own socket list ("ss -tuln"): the helper's TCP
listener on 127.0.0.1 and its UDP socket on 0.0.0.0 are listed with the ports
ss shows, TCP entries first."""
import os
import select
import subprocess
import unittest

BUILD = os.environ["KORVANTA_BUILD"]
WINE_RUN = os.environ["KORVANTA_WINE_RUN"]
HELPER = os.path.join(BUILD, "tests", "netmon_helper", "net_helper.exe")


def table():
    out = subprocess.run([WINE_RUN, HELPER, "table"], stdout=subprocess.PIPE,
                         stdin=subprocess.DEVNULL, timeout=120, check=True).stdout
    return [line.split("\t") for line in out.decode("utf-8").splitlines() if line]


def ss_listening():
    """(protocol, address, port) of every listening TCP and bound UDP socket."""
    out = subprocess.run(["ss", "-tulnH"], stdout=subprocess.PIPE, check=True,
                         timeout=60).stdout.decode()
    found = set()
    for line in out.splitlines():
        cols = line.split()
        if len(cols) < 5:
            continue
        host, _, port = cols[4].rpartition(":")
        found.add((cols[0], host, int(port)))
    return found


class TableAgainstSs(unittest.TestCase):
    def setUp(self):
        self.helper = subprocess.Popen([WINE_RUN, HELPER, "open"], stdin=subprocess.PIPE,
                                       stdout=subprocess.PIPE)
        ready, _, _ = select.select([self.helper.stdout], [], [], 60)
        self.assertTrue(ready, "the helper did not start")
        self.assertEqual(self.helper.stdout.readline().decode().split()[0], "ready")
        words = self.helper.stdout.readline().decode().split()
        self.helper.stdout.close()
        self.assertEqual(words[0], "ports")
        self.listen_port, self.client_port, self.udp_port = map(int, words[1:4])

    def tearDown(self):
        self.helper.stdin.close()
        self.helper.wait(timeout=30)

    def test_listener_and_udp_socket_with_the_ports_ss_shows(self):
        theirs = ss_listening()
        self.assertIn(("tcp", "127.0.0.1", self.listen_port), theirs)
        self.assertIn(("udp", "0.0.0.0", self.udp_port), theirs)
        rows = table()
        ours = [(r[0], r[1], int(r[2]), r[3], r[4], r[5]) for r in rows]
        self.assertIn(("TCP", "127.0.0.1", self.listen_port, "0.0.0.0", "0", "2"), ours)
        self.assertIn(("TCP", "127.0.0.1", self.client_port, "127.0.0.1",
                       str(self.listen_port), "5"), ours)
        self.assertIn(("UDP", "0.0.0.0", self.udp_port, "", "", ""), ours)
        kinds = [r[0] for r in rows]
        self.assertEqual(kinds, sorted(kinds, key=lambda k: k != "TCP"))


if __name__ == "__main__":
    unittest.main()
