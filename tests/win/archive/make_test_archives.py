#!/usr/bin/env python3
"""Makes the archives the ZipComponent tests extract, into the folder given.

Sound archives come from Debian's `zip` and from Python's zipfile, as publishers make
them; archives whose every byte matters (GBK names, a local header at odds with its
central record, hostile names) are written here by hand.
"""
import os
import random
import shutil
import struct
import subprocess
import sys
import tempfile
import zipfile
import zlib

# 2001-02-03 04:05:06 UTC and 2002-03-04 05:06:08 UTC: the times the tests expect.
MTIME = 981173106
ATIME = 1015218368
CTIME = 1104570245  # 2005-01-01 09:04:05 UTC
# The installer writes entry data in pieces of this size (kOutputPiece, archive/zip_reader.h).
PIECE = 256 * 1024


class Entry:
    def __init__(self, name, data=b"", *, method=8, external=0x81A40000, dos=(2010, 6, 15, 12, 30, 44),
                 local_extra=b"", local_overrides=None, body=None, crc=None, flags=0):
        self.name = name if isinstance(name, bytes) else name.encode("ascii")
        self.data = data
        self.method = method
        self.external = external
        self.dos = dos
        self.local_extra = local_extra
        self.local_overrides = local_overrides or {}
        self.body = body  # the stored bytes as given, instead of compressing `data`
        self.crc = crc  # the CRC-32 both headers give, instead of the data's own
        self.flags = flags  # general-purpose flags of both headers


def dos_date_time(y, mo, d, h, mi, s):
    return (h << 11 | mi << 5 | s // 2), ((y - 1980) << 9 | mo << 5 | d)


def write_zip(path, entries, prefix=b""):
    """A plain archive: local headers, data, central directory, end record."""
    out = bytearray(prefix)
    central = bytearray()
    for e in entries:
        if e.body is not None:
            body = e.body
        elif e.method == 8:
            c = zlib.compressobj(6, zlib.DEFLATED, -15)
            body = c.compress(e.data) + c.flush()
        else:
            body = e.data
        crc = zlib.crc32(e.data) if e.crc is None else e.crc
        time, date = dos_date_time(*e.dos) if e.dos else (0, 0)
        fields = dict(method=e.method, crc=crc, csize=len(body), usize=len(e.data), name=e.name)
        local = dict(fields, **e.local_overrides)
        offset = len(out)
        out += struct.pack("<IHHHHHIIIHH", 0x04034B50, 20, e.flags, local["method"], time, date, local["crc"],
                           local["csize"], local["usize"], len(local["name"]), len(e.local_extra))
        out += local["name"] + e.local_extra + body
        central += struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, 0x031E, 20, e.flags, e.method, time, date, crc,
                               len(body), len(e.data), len(e.name), 0, 0, 0, 0, e.external, offset)
        central += e.name
    start = len(out)
    out += central
    out += struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, len(entries), len(entries), len(central), start, 0)
    with open(path, "wb") as f:
        f.write(out)


def ut_field(flags, *times):
    data = struct.pack("<B", flags) + b"".join(struct.pack("<i", t) for t in times)
    return struct.pack("<HH", 0x5455, len(data)) + data


def with_zip_program(out, name, build_tree):
    """`zip -r` over a tree that build_tree(root) fills, run in UTC."""
    work = tempfile.mkdtemp()
    try:
        build_tree(work)
        env = dict(os.environ, TZ="UTC")
        subprocess.run(["zip", "-q", "-r", os.path.join(out, name), "top"], cwd=work, env=env, check=True)
    finally:
        shutil.rmtree(work)


def eleven_tree(root):
    # Three folders and eight files: zip lists each folder before what it holds.
    for folder in ["top", "top/a", "top/a/b"]:
        os.makedirs(os.path.join(root, folder), exist_ok=True)
    files = ["top/f1.txt", "top/f2.txt", "top/a/f3.txt", "top/a/f4.txt", "top/a/b/f5.txt",
             "top/a/b/f6.txt", "top/a/b/f7.bin", "top/a/b/f8.bin"]
    for i, f in enumerate(files):
        with open(os.path.join(root, f), "wb") as h:
            h.write((f"content of {f}\n" * (i * 300 + 1)).encode())
        os.utime(os.path.join(root, f), (ATIME, MTIME))


def zipfile_archive(path, names_and_data):
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        for name, data in names_and_data:
            info = zipfile.ZipInfo(name, date_time=(2010, 6, 15, 12, 30, 44))
            info.external_attr = 0o100644 << 16
            info.compress_type = zipfile.ZIP_DEFLATED
            z.writestr(info, data)


def main(out):
    os.makedirs(out, exist_ok=True)
    with_zip_program(out, "eleven.zip", eleven_tree)

    # Entry 29 of 50 shows 57.
    zipfile_archive(os.path.join(out, "fifty.zip"), [(f"n{i:02}.txt", f"file {i}\n") for i in range(50)])
    zipfile_archive(os.path.join(out, "ten.zip"), [(f"f{i}.txt", f"ten {i}\n" * 1000) for i in range(10)])
    zipfile_archive(os.path.join(out, "replace.zip"),
                    [("readonly.txt", "new readonly\n"), ("hidden.txt", "new hidden\n"), ("system.txt", "new system\n")])
    zipfile_archive(os.path.join(out, "nested_no_folders.zip"), [("sub/deeper/file.txt", "nested\n")])

    # The end record alone, and a sound archive behind a stub.
    write_zip(os.path.join(out, "end_record_only.zip"), [])
    write_zip(os.path.join(out, "stub_in_front.zip"), [Entry("a.txt", b"x")], prefix=b"MZ" + b"\0" * 510)
    with open(os.path.join(out, "not_a_zip.txt"), "wb") as f:
        f.write(b"just some text, long enough to be read as a header\n")

    write_zip(os.path.join(out, "duplicates.zip"), [Entry("same.txt", b"first"), Entry("same.txt", b"second")])
    # A name ending in "/" without the folder bit is a file, which cannot be created.
    write_zip(os.path.join(out, "slash_file.zip"), [Entry("ok.txt", b"ok"), Entry("looks_like_folder/", b"")])
    # Entry 1's local header gives another CRC than its central record.
    write_zip(os.path.join(out, "local_header_disagrees.zip"),
              [Entry("one.txt", b"one"), Entry("two.txt", b"two", local_overrides={"crc": 0x12345678}),
               Entry("three.txt", b"three")])
    # bzip2 (12): neither stored nor deflated.
    write_zip(os.path.join(out, "unknown_method_first.zip"),
              [Entry("packed.bin", b"BZh9...", method=12), Entry("after.txt", b"after")])

    # Entries that cannot be installed whole, each second of three: the local header at
    # odds with the central record (another name of the same length, a size one larger),
    # an unknown method, data whose CRC-32 is not the one both headers give (stored and
    # deflated), and an encrypted entry (general-purpose bit 0; its stored bytes are
    # plain here, so only the flag tells).
    unreadable = {
        "local_name_differs": Entry("two.txt", b"two", local_overrides={"name": b"twX.txt"}),
        "local_size_larger": Entry("two.txt", b"two", local_overrides={"usize": 4}),
        "method_12": Entry("two.txt", b"BZh9...", method=12),
        "stored_wrong_crc": Entry("two.txt", b"two " * 5000, method=0, crc=0x12345678),
        "deflated_wrong_crc": Entry("two.txt", b"two " * 5000, crc=0x12345678),
        "encrypted_stored": Entry("two.txt", b"two", method=0, flags=1),
    }
    # For disk faults: folders, a small file, one of three pieces, a last file.
    write_zip(os.path.join(out, "faults.zip"), [
        Entry("d/", external=0x41ED0010), Entry("d/one.txt", b"one"), Entry("d/e/", external=0x41ED0010),
        Entry("d/e/big.bin", bytes(i * 7 % 256 for i in range(2 * PIECE + 75000))), Entry("d/last.txt", b"last")])
    for name, entry in unreadable.items():
        write_zip(os.path.join(out, f"{name}.zip"), [Entry("one.txt", b"one"), entry, Entry("three.txt", b"three")])
    # Stored and deflated entries, empty and across several pieces.
    write_zip(os.path.join(out, "stored_and_deflated.zip"), [
        Entry("empty_stored.txt", b"", method=0), Entry("stored.bin", bytes(i % 251 for i in range(PIECE + 40000)), method=0),
        Entry("empty_deflated.txt", b""), Entry("deflated.bin", bytes(i * 7 % 256 for i in range(2 * PIECE + 100000)))])
    # Deflated data cut off in the middle of its stream.
    noise = random.Random(5).randbytes(50000)
    squeeze = zlib.compressobj(6, zlib.DEFLATED, -15)
    whole = squeeze.compress(noise) + squeeze.flush()
    write_zip(os.path.join(out, "cut_deflate.zip"),
              [Entry("good.txt", b"good"), Entry("cut.bin", noise, body=whole[:len(whole) // 2])])

    # Deflated data that does not inflate (block type 3 does not exist).
    write_zip(os.path.join(out, "corrupt_deflate.zip"),
              [Entry("good.txt", b"good"), Entry("bad.txt", b"x" * 5000, body=b"\xff" * 64)])

    # Times: the DOS time alone, and "UT" fields with all three times, with write time
    # only, and with flags that promise more times than the field holds.
    write_zip(os.path.join(out, "times.zip"), [
        Entry("dos_only.txt", b"d", dos=(2010, 6, 15, 12, 30, 44)),
        Entry("ut_all.txt", b"u", local_extra=ut_field(7, MTIME, ATIME, CTIME)),
        Entry("ut_write.txt", b"w", local_extra=struct.pack("<HH", 0xCAFE, 3) + b"abc" + ut_field(1, MTIME)),
        Entry("ut_short.txt", b"s", local_extra=ut_field(3, MTIME)[:4 + 1 + 4] + b"\0"),
        Entry("dos_invalid.txt", b"i", dos=None),
    ])

    # GBK names (no UTF-8 flag), one with a trail byte 0x5C, and a GBK folder entry.
    gbk_folder = "中文目录/".encode("gbk")
    write_zip(os.path.join(out, "gbk_names.zip"), [
        Entry(gbk_folder, b"", external=0x41ED0010),
        Entry(gbk_folder + "说明.txt".encode("gbk"), "说明".encode("gbk")),
        Entry(b"\x81\x5c" + "表.txt".encode("gbk"), b"trail byte 5C"),
    ])

    # Names that leave the destination, each after one sound entry. The last one has a
    # GBK character with trail byte 0x5C before its ".."; separators are looked for
    # byte by byte, so it is refused too (Windows could not make a "x.." name anyway).
    hostile = [b"../escaped.txt", b"a/../../escaped.txt", b"..\\escaped.txt", b"a\\..\\..\\escaped.txt",
               b"..", b"C:/escaped.txt", b"stream.txt:hidden", b"a/..", b"\x81\x5c..\\escaped.txt"]
    for i, name in enumerate(hostile):
        write_zip(os.path.join(out, f"leaves_{i}.zip"), [Entry("first.txt", b"first"), Entry(name, b"evil")])
    # Names Windows writes to a device or under another name, each second of three: a
    # device name with and without an extension, in any case, as a folder, and names
    # ending in a dot or a blank.
    changed = {"aux_txt": b"aux.txt", "nul": b"NUL", "com7": b"Com7.log", "lpt1_folder": b"lpt1/inside.txt",
               "con_blank_ext": b"con .txt", "trailing_dot": b"two.", "trailing_blank": b"two ",
               "dot_folder": b"d./two.txt"}
    for name, entry_name in changed.items():
        write_zip(os.path.join(out, f"changed_{name}.zip"),
                  [Entry("one.txt", b"one"), Entry(entry_name, b"two"), Entry("three.txt", b"three")])
    # Names that only look unusual stay inside and are extracted.
    write_zip(os.path.join(out, "inside_names.zip"), [
        Entry("/rooted.txt", b"rooted"), Entry("a..b/", external=0x41ED0010), Entry("a..b/c..txt", b"dots"), Entry("...txt", b"three dots"),
        Entry("./here.txt", b"here")])

    write_zip(os.path.join(out, "long_name.zip"), [Entry("ok.txt", b"ok"), Entry("n" * 300, b"long")])


if __name__ == "__main__":
    main(sys.argv[1])
