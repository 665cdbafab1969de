#!/usr/bin/env python3
"""Independent reader of the files the maker's tool and the cache build write.

Builds a database with kvdb from generated listings, compiles it, then checks
with struct, zlib and its own RC4: the registry record, the source sections,
and each compiled cache's layout (record offset, filler block, header texts,
sorted records, field terminators and filler tails)."""
import os
import random
import struct
import subprocess
import sys
import tempfile
import zlib

REGISTRY_KEY = b"b?4Dn!6Ws:0Ej>9Lu="
SOURCE_KEY = b"Gt7&yN]e2Kx;bW9~hQ1vA"
HEADER_KEY = b"k!9Lw&3Tz%p7Qe=8mB"
RECORD_KEY = b"m;5Vr~8Jd)1Zc?6Hy!"
SEPARATOR = b"\r\n--------Quorlin--------"


def rc4(key, data):
    s = list(range(256))
    j = 0
    for i in range(256):
        j = (j + s[i] + key[i % len(key)]) % 256
        s[i], s[j] = s[j], s[i]
    out = bytearray()
    i = j = 0
    for b in data:
        i = (i + 1) % 256
        j = (j + s[i]) % 256
        s[i], s[j] = s[j], s[i]
        out.append(b ^ s[(s[i] + s[j]) % 256])
    return bytes(out)


def detext(hextext, key):
    return rc4(key, bytes.fromhex(hextext.decode("ascii"))).decode("gbk") if hextext else ""


def field(b):
    """A name or pattern field as readers take it."""
    cut = len(b)
    for k in range(len(b) - 2):
        if b[k] == 0 and b[k + 1] == 0 and b[k + 2] == 0:
            cut = k
            break
    return rc4(RECORD_KEY, b[:cut])


def reads_back_whole(plain, length):
    return field(rc4(RECORD_KEY, plain) + bytes(length - len(plain))) == plain


class Reader:
    def __init__(self, data, pos=0):
        self.d, self.p = data, pos

    def take(self, n):
        if self.p + n > len(self.d):
            raise ValueError("short record")
        v = self.d[self.p:self.p + n]
        self.p += n
        return v

    def text(self):
        (n,) = struct.unpack("<H", self.take(2))
        return self.take(n)

    def i32(self):
        return struct.unpack("<i", self.take(4))[0]

    def i16(self):
        return struct.unpack("<h", self.take(2))[0]

    def array(self):
        dims = self.i16()
        assert dims == 1, dims
        count, lower = struct.unpack("<Ii", self.take(8))
        assert lower == 0
        return count


failures = []


def check(cond, what):
    if not cond:
        failures.append(what)


def make_listings(folder, rng):
    names = ["病毒.样本", "Trojan.Win32.Agent", "Worm.Generic", "Backdoor.X"]
    md5s = {}
    while len(md5s) < 2000:
        name = "%s.%d" % (rng.choice(names), len(md5s))
        if not reads_back_whole(name.encode("gbk"), 68):
            continue
        md5s["%032x" % rng.getrandbits(128)] = name
    sigs = list(md5s)
    fixed = rng.sample(sigs, 5)
    patterns = []  # (name, kind, offset, digits as written)
    while len(patterns) < 120:
        name = "Pattern.%d" % len(patterns)
        kind = rng.randrange(0, 47)
        if rng.random() < 0.5:
            txt = "".join(rng.choice("abcdefXYZ(<.!") for _ in range(rng.randrange(3, 30)))
            digits = txt.encode("ascii").hex().upper()
            offset = -1
            plain = txt.lower().encode("ascii")
        else:
            digits = os.urandom(rng.randrange(2, 40)).hex()
            if rng.random() < 0.5:
                digits = digits.upper()
            offset = rng.randrange(0, 4096)
            plain = digits.lower().encode("ascii")
        if not reads_back_whole(plain, 200) or not reads_back_whole(name.encode(), 68):
            continue
        patterns.append((name, kind, offset, digits))
    with open(os.path.join(folder, "registry.txt"), "w", encoding="utf-8") as f:
        f.write("title Korvanta Threat DB Base\nversion 1.11\ncreated 2026-1-2 03:04:05\n"
                "group fix\nsource PyFix\ngroup core PyCore.kcf\nsource PyCoreA\nsource PyCoreB\n"
                "group pattern PyPattern.kcf\nsource PyPattern\n")
    half = len(sigs) // 2
    for src, part, version in (("PyCoreA", sigs[:half], "99999"), ("PyCoreB", sigs[half:], "100000")):
        with open(os.path.join(folder, src + ".txt"), "w", encoding="utf-8") as f:
            f.write("version %s\ndate 2026-1-%d 10:00:00\ninfo %s\n" % (version, 1 + len(src) % 9, src))
            for s in part:
                f.write("md5 %s %s\n" % (md5s[s], s))
    with open(os.path.join(folder, "PyFix.txt"), "w", encoding="utf-8") as f:
        f.write("version 1\ndate 2026-1-1 00:00:00\ninfo fix\n")
        for s in fixed:
            f.write("fix %s 1 %s\n" % (s, md5s[s]))
    with open(os.path.join(folder, "PyPattern.txt"), "w", encoding="utf-8") as f:
        f.write("version 7\ndate 2026-1-3 00:00:00\ninfo patterns\n")
        for name, kind, offset, digits in patterns:
            f.write("pattern %s %d %d hex %s\n" % (name, kind, offset, digits))
    return md5s, fixed, patterns


def read_source(path):
    text = zlib.decompress(rc4(SOURCE_KEY, open(path, "rb").read()), -15)
    return text.split(SEPARATOR)


def check_registry(path, base):
    r = Reader(open(path, "rb").read())
    check(r.text() == b"Korvanta Threat DB Base", "registry title")
    check(r.text() == b"1.11", "registry version")
    r.text(), r.text()
    count = r.i32()
    check(count == 3 and r.array() == 3, "group count")
    groups = []
    for _ in range(count):
        files, kind, rebuild = r.i32(), r.i32(), r.i16()
        cache = detext(r.text(), REGISTRY_KEY)
        handle, offset = r.i32(), r.i32()
        r.text(), r.text()
        records = r.i32()
        check(rebuild == 0 and handle == 0, "run-time fields are 0 on disk")
        sources = []
        check(r.array() == files, "sources array")
        for _ in range(files):
            name, file, version, date = (detext(r.text(), REGISTRY_KEY) for _ in range(4))
            r.i32()
            sources.append((name, file, version, date))
        groups.append((kind, cache, records, sources))
    check(r.text() == b"2026-1-2 03:04:05", "created")
    check(r.p == len(r.d), "one record fills the file")
    check([g[0] for g in groups] == [3, 0, 2], "group kinds")
    check(groups[0][1] == "" and groups[0][2] == 5, "fix group: no cache, its record count")
    check(groups[1][1] == "PyCore.kcf", "cache name deciphers")
    check(groups[1][3][1] == ("PyCoreB", "PyCoreB.ktf", "100000", "2026-1-8 10:00:00"), "source texts")
    return groups


def check_cache(path, is_pattern, in_memory, expect_written, max_version, max_date):
    data = open(path, "rb").read()
    r = Reader(data)
    texts = [r.text() for _ in range(7)]
    header_len = r.p
    check(texts[0] == (b"Korvanta Scan Logs" if is_pattern else b"Korvanta Report Logs"), "cache title")
    check(texts[1] == (b"1.2" if is_pattern else b"3.2"), "cache version")
    check(detext(texts[3], HEADER_KEY) == max_version, "highest version in the header")
    check(detext(texts[4], HEADER_KEY) == max_date, "latest date in the header")
    written = int(detext(texts[5], HEADER_KEY))
    f = int(detext(texts[6], HEADER_KEY))
    check(written == expect_written, "record count %d, expected %d" % (written, expect_written))
    lo, hi = (10000, 30000) if is_pattern else (100000, 300000)
    check(lo <= f <= hi, "record offset %d in range" % f)
    length = 283 if is_pattern else 150
    check(len(data) == 2 * f + in_memory * length + 2, "file size")
    lead = data[:f - 1]
    tail_at = f - 1 + written * length
    tail = data[tail_at:tail_at + f + 1]
    check(len(tail) == f + 1 and tail[f] == 0, "trailing filler block ends with 0")
    check(all(tail[k] == tail[k % 1500] for k in range(1500, f)), "filler repeats every 1,500 bytes")
    check(lead[header_len:] == tail[header_len:f - 1], "leading filler is the same block")
    check(data[tail_at + f + 1:] == bytes(len(data) - tail_at - f - 1), "zero bytes to the end")
    records = [data[f - 1 + i * length:f - 1 + (i + 1) * length] for i in range(written)]
    out = []
    for rec in records:
        base = 5 if is_pattern else 0
        name = field(rec[base:base + 68])
        n = len(name)
        check(rec[base + n:base + n + 3] == b"\0\0\0", "name ends with three zero bytes")
        check(rec[base + n + 3:base + 68] == tail[n:65], "name field filled from the filler block")
        if is_pattern:
            kind, offset = struct.unpack("<Bi", rec[:5])
            pat = field(rec[73:273])
            check(rec[73 + len(pat):273] == bytes(200 - len(pat)), "pattern field zero-filled")
            check(rec[273:283] == tail[len(pat):len(pat) + 10], "pattern record tail from the filler")
            out.append((name.decode("gbk"), kind, offset, pat))
        else:
            sig = rc4(RECORD_KEY, rec[68:100])
            check(rec[100:150] == tail[32:82], "MD5 record tail from the filler")
            out.append((name.decode("gbk"), sig.decode("ascii")))
    return out


def main():
    kvdb = os.path.join(os.environ["KORVANTA_HOST_BIN"], "kvdb")
    rng = random.Random(2008)
    with tempfile.TemporaryDirectory() as tmp:
        listings = os.path.join(tmp, "listings")
        os.makedirs(listings)
        md5s, fixed, patterns = make_listings(listings, rng)
        data = os.path.join(tmp, "base", "KorvantaData")
        subprocess.run([kvdb, "build", listings, data], check=True)
        subprocess.run([kvdb, "compile", os.path.join(tmp, "base")], check=True)

        groups = check_registry(os.path.join(data, "KorvantaCore.kcb"), tmp)
        sections = read_source(os.path.join(data, "PyPattern.ktf"))
        check(sections[0] == b"Info:patterns\nDate:2026-1-3 00:00:00", "header section")
        check(len(sections) == 4 and sections[1] == b"", "section numbers decide the content")
        check(len(read_source(os.path.join(data, "PyFix.ktf"))[3].split(b"\n")) == 6, "fix section")

        config = os.path.join(tmp, "base", "KorvantaConfig")
        core = check_cache(os.path.join(config, "PyCore.kcf"), False, len(md5s), len(md5s) - len(fixed),
                           "99999", "2026-1-8 10:00:00")
        sigs = [s for _, s in core]
        check(sigs == sorted(set(md5s) - set(fixed)), "MD5 records sorted, fix list left out")
        check(all(md5s[s] == n for n, s in core), "names beside their signatures")

        pats = check_cache(os.path.join(config, "PyPattern.kcf"), True, len(patterns), len(patterns),
                           "7", "2026-1-3 00:00:00")
        want = []
        for name, kind, offset, digits in sorted(patterns, key=lambda p: p[3]):
            plain = bytes.fromhex(digits).lower() if offset < 0 else digits.lower().encode()
            want.append((name, kind, offset, plain))
        check(pats == want, "pattern records in signature order with their compiled patterns")

        # The tool refuses entries it cannot write faithfully.
        bad = os.path.join(tmp, "bad")
        for body in ("md5 Upper.Case ABCDEF0123456789ABCDEF0123456789\n",
                     "pattern Bad.Kind 256 0 hex 4d5a90\n",
                     "pattern Bad:Name 1 0 hex 4d5a90\n",
                     "pattern Text.Offset 1 0 text hello\n"):
            os.makedirs(bad, exist_ok=True)
            open(os.path.join(bad, "registry.txt"), "w").write("group core X.kcf\nsource X\n")
            open(os.path.join(bad, "X.txt"), "w").write("version 1\ndate 2026-1-1\n" + body)
            rc = subprocess.run([kvdb, "build", bad, os.path.join(tmp, "badout")],
                                stderr=subprocess.DEVNULL).returncode
            check(rc != 0, "refused: " + body.strip())
        cut = next(d for d in ("%04x" % v for v in range(0x10000))
                   if not reads_back_whole(d.encode(), 200))
        open(os.path.join(bad, "X.txt"), "w").write(
            "version 1\ndate 2026-1-1\npattern Cut.Short 2 0 hex %s\n" % cut)
        rc = subprocess.run([kvdb, "build", bad, os.path.join(tmp, "badout")],
                            stderr=subprocess.DEVNULL).returncode
        check(rc != 0, "refused: a pattern that would read back cut short (%s)" % cut)

    for f in failures:
        print("FAIL:", f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
