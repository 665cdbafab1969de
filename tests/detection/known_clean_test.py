#!/usr/bin/env python3
"""Independent reader of the user cache that a build writes.

A temp list with duplicates, empty lines and a stray line, plus hashes added
as a scan adds them (duplicates too), are built into KorvantaUserCache.dat by
kvdata (the program's own build). This reader, with its own RC4, checks the
header texts, the size 2 x Offset + 34 x Count + 2, the filler blocks, and
that the records are exactly the expected hashes, sorted and unique; then a
second build carries the old entries over."""
import hashlib
import os
import struct
import subprocess
import sys
import tempfile

KEY = b"k@2q8%w5zP"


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


def md5(n):
    return hashlib.md5(str(n).encode()).hexdigest()


def read_cache(path):
    data = open(path, "rb").read()
    pos = 0
    texts = []
    for _ in range(5):
        (n,) = struct.unpack_from("<H", data, pos)
        texts.append(data[pos + 2:pos + 2 + n])
        pos += 2 + n
    header_end = pos
    title, version, _created, count, offset = texts
    assert title == b"Korvanta Scan Logs", title
    assert rc4(KEY, bytes.fromhex(version.decode())) == b"1"
    count = int(rc4(KEY, bytes.fromhex(count.decode())))
    offset = int(rc4(KEY, bytes.fromhex(offset.decode())))
    assert 10000 <= offset <= 30000, offset
    assert len(data) == 2 * offset + 34 * count + 2, (len(data), offset, count)
    start = offset - 1
    # The filler block after the records, and its copy under the header.
    filler = data[start + 34 * count:start + 34 * count + offset + 1]
    assert filler[offset] == 0
    for k in range(1500, offset):
        assert filler[k] == filler[k % 1500], k
    assert data[header_end:start] == filler[header_end:start]
    assert data[-2:] == b"\0\0"
    records = []
    for i in range(count):
        rec = data[start + 34 * i:start + 34 * (i + 1)]
        assert rec[32] == 0, i
        records.append(rc4(KEY, rec[:32]).decode("ascii"))
    return records


def main():
    kvdata = os.path.join(os.environ["KORVANTA_HOST_BIN"], "kvdata")
    with tempfile.TemporaryDirectory() as tmp:
        base = os.path.join(tmp, "base")
        config = os.path.join(base, "KorvantaConfig")
        os.makedirs(config)
        temp_list = os.path.join(config, "KorvantaUserCache.tmp")
        lines = ["", md5(1), "", md5(2), md5(1), "", "no md5 here", md5(3)]
        lines += [md5(n % 40) for n in range(300)]
        with open(temp_list, "wb") as f:
            f.write(("\r\n".join(lines) + "\r\n\r\n").encode())
        added = [md5(50), md5(51), md5(50), md5(1)]
        subprocess.run([kvdata, "usercache", base] + added, check=True)
        expect = sorted(set(l for l in lines + added if len(l) == 32))
        got = read_cache(os.path.join(config, "KorvantaUserCache.dat"))
        assert got == expect, (len(got), len(expect))
        assert open(temp_list, "rb").read() == b"\r\n"

        # The old entries are carried into the next build.
        subprocess.run([kvdata, "usercache", base, md5(99), md5(2)], check=True)
        got = read_cache(os.path.join(config, "KorvantaUserCache.dat"))
        assert got == sorted(set(expect + [md5(99)])), len(got)
    print("user cache build: ok")


if __name__ == "__main__":
    sys.exit(main())
