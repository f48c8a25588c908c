#!/usr/bin/env python3
"""The ZIP of make dist-windows, as a publisher on Windows unpacks it.

Usage: check_windows_zip.py ZIP INSTALLER_STUB

One top folder with mkinstaller.exe, a 32-bit Windows console program that carries the
installer stub byte for byte, and the manual and README as text with Windows line breaks.
"""
import struct
import sys
import zipfile


def main():
    zip_path, stub_path = sys.argv[1], sys.argv[2]
    failed = []
    with zipfile.ZipFile(zip_path) as archive:
        names = archive.namelist()
        top = names[0].split("/")[0] + "/"
        expected = {top, top + "mkinstaller.exe", top + "mkinstaller.txt", top + "README.txt"}
        if set(names) != expected:
            failed.append("the ZIP holds %s, not %s" % (sorted(names), sorted(expected)))
        members = {name[len(top):]: archive.read(name) for name in names if name in expected and name != top}

    exe = members.get("mkinstaller.exe", b"")
    if exe[:2] != b"MZ":
        failed.append("mkinstaller.exe is not a Windows program")
    else:
        pe = struct.unpack_from("<I", exe, 0x3C)[0]
        machine = struct.unpack_from("<H", exe, pe + 4)[0]
        subsystem = struct.unpack_from("<H", exe, pe + 24 + 68)[0]
        if exe[pe:pe + 4] != b"PE\0\0" or machine != 0x14C or subsystem != 3:
            failed.append("mkinstaller.exe is not a 32-bit x86 console program (machine %#x, subsystem %d)"
                          % (machine, subsystem))
    with open(stub_path, "rb") as f:
        if f.read() not in exe:
            failed.append("mkinstaller.exe does not carry the installer stub")

    for name, must_hold in (("mkinstaller.txt", b"EXIT STATUS"), ("README.txt", b"mkinstaller")):
        text = members.get(name, b"")
        lines = text.split(b"\n")[:-1]
        if not lines or any(not line.endswith(b"\r") for line in lines) or not text.endswith(b"\r\n"):
            failed.append("%s does not have Windows line breaks throughout" % name)
        if must_hold not in text or b"\x08" in text or b"\x1b" in text:
            failed.append("%s is not the plain text of the document" % name)

    for message in failed:
        print("FAILED:", message)
    if not failed:
        print("%s: %s" % (zip_path, ", ".join(sorted(members))))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
