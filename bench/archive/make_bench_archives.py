#!/usr/bin/env python3
"""Makes the benchmark archives:  make_bench_archives.py OUT LARGE_MIB SMALL_FILES HUGE_MIB

  large.zip         one deflated file of LARGE_MIB MiB of mixed data (text, random
                    bytes, runs, records), the shape of a program's payload
  small.zip         SMALL_FILES deflated files of 1 to 16 KiB in folders of 100, each
                    folder listed before its files, as zip programs write them
  stored_16m.zip    one stored file of 16 MiB            (memory baseline)
  huge.zip          one stored file of HUGE_MIB MiB, no ZIP64 (memory at size)

Archives that exist with the same parameters are kept (the name records them).
"""
import os
import random
import struct
import sys
import zipfile
import zlib

BLOCK = 65536


def corpus(rng):
    words = ["install", "folder", "program", "file", "version", "data", "setting", "window", "error",
             "progress", "archive", "extract", "value", "registry", "shortcut", "desktop", "system"]
    words += ["".join(rng.choice("abcdefghijklmnopqrstuvwxyz") for _ in range(rng.randint(2, 10))) for _ in range(2000)]
    return " ".join(rng.choice(words) for _ in range(800000)).encode()


def mixed_blocks(rng, text, size):
    """Yields `size` bytes in blocks: half text, a fifth random, the rest runs and records."""
    left = size
    n = 0
    while left > 0:
        take = min(BLOCK, left)
        kind = rng.random()
        if kind < 0.5:
            at = rng.randrange(len(text) - take)
            block = text[at:at + take]
        elif kind < 0.7:
            block = rng.randbytes(take)
        elif kind < 0.85:
            block = bytes([rng.randrange(256)]) * take
        else:
            record = struct.pack("<IIQ", n, rng.randrange(1 << 32), rng.randrange(1 << 64)) + b"record-padding--"
            block = (record * (take // len(record) + 1))[:take]
        n += 1
        left -= take
        yield block


def write_large(path, mib, rng, text):
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED, compresslevel=6) as z:
        info = zipfile.ZipInfo("large.bin", date_time=(2020, 1, 2, 3, 4, 6))
        info.external_attr = 0o100644 << 16
        info.compress_type = zipfile.ZIP_DEFLATED
        with z.open(info, "w", force_zip64=False) as out:
            for block in mixed_blocks(rng, text, mib << 20):
                out.write(block)


def write_small(path, count, rng, text):
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED, compresslevel=6) as z:
        for i in range(count):
            if i % 100 == 0:
                folder = zipfile.ZipInfo(f"d{i // 100:03}/", date_time=(2020, 1, 2, 3, 4, 6))
                folder.external_attr = (0o40755 << 16) | 0x10
                z.writestr(folder, b"")
            size = rng.randint(1024, 16384)
            at = rng.randrange(len(text) - size)
            info = zipfile.ZipInfo(f"d{i // 100:03}/f{i:05}.txt", date_time=(2020, 1, 2, 3, 4, 6))
            info.external_attr = 0o100644 << 16
            info.compress_type = zipfile.ZIP_DEFLATED
            z.writestr(info, text[at:at + size])


def write_stored(path, mib, rng):
    """One stored entry of `mib` MiB written by hand: sizes below 4 GiB need no ZIP64."""
    size = mib << 20
    chunk = rng.randbytes(1 << 20)
    name = b"stored.bin"
    with open(path, "wb") as f:
        f.write(b"\0" * (30 + len(name)))
        crc = 0
        for _ in range(size >> 20):
            f.write(chunk)
            crc = zlib.crc32(chunk, crc)
        central_at = f.tell()
        time, date = 0x2082, 0x5022
        f.write(struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, 0x031E, 10, 0, 0, time, date, crc, size, size,
                            len(name), 0, 0, 0, 0, 0o100644 << 16, 0) + name)
        central_size = f.tell() - central_at
        f.write(struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, 1, 1, central_size, central_at, 0))
        f.seek(0)
        f.write(struct.pack("<IHHHHHIIIHH", 0x04034B50, 10, 0, 0, time, date, crc, size, size, len(name), 0) + name)


def main(out, large_mib, small_files, huge_mib):
    os.makedirs(out, exist_ok=True)
    rng = random.Random(20261213)
    text = corpus(rng)
    jobs = [(f"large_{large_mib}m.zip", lambda p: write_large(p, large_mib, rng, text)),
            (f"small_{small_files}.zip", lambda p: write_small(p, small_files, rng, text)),
            ("stored_16m.zip", lambda p: write_stored(p, 16, rng)),
            (f"huge_{huge_mib}m.zip", lambda p: write_stored(p, huge_mib, rng) if huge_mib > 0 else None)]
    for name, make in jobs:
        path = os.path.join(out, name)
        if not os.path.exists(path):
            make(path + ".part")
            if os.path.exists(path + ".part"):
                os.replace(path + ".part", path)


if __name__ == "__main__":
    main(sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4]))
