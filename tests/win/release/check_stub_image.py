#!/usr/bin/env python3
"""Checks of the shipped installer's file that no test under Wine can make: Wine loads
what XP would refuse. Two checks, each its own test:

  check_stub_image.py imports  STUB.exe REVIEWED_LIST   DLLs, functions, subsystem version
  check_stub_image.py manifest STUB.exe                 manifests read back from the resources

The manifest check applies as well to an installer that mkinstaller has built from the
stub (its resources rewritten with the publisher's icon and version).

Each prints what it found and exits non-zero with the reasons on failure.
"""
import re
import struct
import subprocess
import sys
import xml.etree.ElementTree as ET

OBJDUMP = "i686-w64-mingw32-objdump"

# DLLs in the system folder of every Windows since XP (32- and 64-bit), the only ones an
# installer of one file may import: no C++ runtime, zlib or threading DLL of its own.
XP_SYSTEM_DLLS = {
    "kernel32.dll", "user32.dll", "gdi32.dll", "advapi32.dll", "shell32.dll", "ole32.dll",
    "oleaut32.dll", "comctl32.dll", "comdlg32.dll", "shlwapi.dll", "msvcrt.dll", "version.dll",
}
# Versions a reviewed function may need: all load on XP.
XP_OR_OLDER = {"95", "NT4", "2000", "XP"}


def objdump_headers(path):
    return subprocess.run([OBJDUMP, "-p", path], check=True, capture_output=True, text=True).stdout


def imports_of(headers):
    """(dll, function) pairs of the import table, in the order objdump prints them."""
    found, dll = [], None
    for line in headers.splitlines():
        m = re.match(r"\s*DLL Name: (\S+)", line)
        if m:
            dll = m.group(1)
            continue
        # Rows of a DLL's list: hint-table address, hint/ordinal, name.
        m = re.match(r"\s+[0-9a-f]+\s+\d+\s+(\S+)\s*$", line)
        if dll and m:
            found.append((dll, m.group(1)))
        elif dll and re.match(r"\s*$", line):
            dll = None
    return found


def read_reviewed(path):
    reviewed, problems = {}, []
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            line = line.strip()
            if not line or line.startswith("#"):
                continue
            fields = line.split()
            if len(fields) < 3:
                problems.append(f"{path}:{number}: expected DLL, function and minimum version")
                continue
            dll, function, version = fields[0].lower(), fields[1], fields[2]
            if version not in XP_OR_OLDER:
                problems.append(f"{path}:{number}: {function} needs Windows {version}, newer than XP")
            reviewed[(dll, function)] = version
    return reviewed, problems


def header_value(headers, name):
    m = re.search(rf"^{name}\s+(\S+)", headers, re.M)
    return m.group(1) if m else None


def check_imports(stub, reviewed_path):
    headers = objdump_headers(stub)
    problems = []
    for field in ("MajorSubsystemVersion", "MajorOSystemVersion"):
        if header_value(headers, field) != "5":
            problems.append(f"{field} is {header_value(headers, field)}, not 5")
    for field in ("MinorSubsystemVersion", "MinorOSystemVersion"):
        if header_value(headers, field) != "1":
            problems.append(f"{field} is {header_value(headers, field)}, not 1")
    imports = imports_of(headers)
    if not imports:
        problems.append("no imports found: objdump's output was not understood")
    reviewed, list_problems = read_reviewed(reviewed_path)
    problems += list_problems
    for dll in sorted({d.lower() for d, _ in imports}):
        if dll not in XP_SYSTEM_DLLS:
            problems.append(f"imports {dll}, which is not a DLL that every Windows since XP ships")
    for dll, function in imports:
        if (dll.lower(), function) not in reviewed:
            problems.append(f"imports {dll} {function}, which is not in {reviewed_path}: look up its "
                            "minimum Windows version and add it if that is XP or older")
    print(f"{stub}: subsystem {header_value(headers, 'MajorSubsystemVersion')}."
          f"{header_value(headers, 'MinorSubsystemVersion')}, {len(imports)} functions from "
          f"{', '.join(sorted({d for d, _ in imports}))}")
    return problems


class PeImage:
    """Just enough of a PE file to read its resources."""

    def __init__(self, data):
        self.data = data
        pe = struct.unpack_from("<I", data, 0x3C)[0]
        if data[pe:pe + 4] != b"PE\0\0":
            raise ValueError("not a PE file")
        sections, optional_size = struct.unpack_from("<H12xH", data, pe + 6)
        optional = pe + 24
        if struct.unpack_from("<H", data, optional)[0] != 0x10B:
            raise ValueError("not a 32-bit image")
        # Data directory 2 (resources) of a PE32 optional header.
        self.resource_rva = struct.unpack_from("<I", data, optional + 96 + 2 * 8)[0]
        self.sections = []
        table = optional + optional_size
        for i in range(sections):
            virtual_size, rva, raw_size, raw_offset = struct.unpack_from("<IIII", data, table + 40 * i + 8)
            self.sections.append((rva, max(virtual_size, raw_size), raw_offset))

    def offset(self, rva):
        for start, size, raw in self.sections:
            if start <= rva < start + size:
                return raw + rva - start
        raise ValueError(f"address {rva:#x} is in no section")

    def directory(self, rva):
        """Entries (id or None for names, rva of the entry's target, is_directory)."""
        at = self.offset(rva)
        named, ids = struct.unpack_from("<HH", self.data, at + 12)
        entries = []
        for i in range(named + ids):
            name, target = struct.unpack_from("<II", self.data, at + 16 + 8 * i)
            entries.append((None if name & 0x80000000 else name, self.resource_rva + (target & 0x7FFFFFFF),
                            bool(target & 0x80000000)))
        return entries

    def resources(self, type_id):
        """(name id, bytes) of every resource of one type, all languages."""
        found = []
        for kind, kind_rva, _ in self.directory(self.resource_rva):
            if kind != type_id:
                continue
            for name, name_rva, _ in self.directory(kind_rva):
                for _, leaf_rva, is_directory in self.directory(name_rva):
                    if is_directory:
                        continue
                    data_rva, size = struct.unpack_from("<II", self.data, self.offset(leaf_rva))
                    start = self.offset(data_rva)
                    found.append((name, self.data[start:start + size]))
        return found


RT_MANIFEST = 24
ASM_V1 = "{urn:schemas-microsoft-com:asm.v1}"


GDIPLUS_MANIFEST_ID = 101  # installer/base/resource_ids.h


def dependencies_of(root):
    return [identity.attrib for identity in root.iter(f"{ASM_V1}assemblyIdentity")]


def check_identity(identity, name, version, problems):
    expected = {"type": "win32", "name": name, "version": version, "processorArchitecture": "x86",
                "publicKeyToken": "6595b64144ccf1df"}
    for key, value in expected.items():
        if identity.get(key, "").lower() != value.lower():
            problems.append(f"{name} {key} is {identity.get(key)!r}, not {value!r}")


ASM_V3 = "{urn:schemas-microsoft-com:asm.v3}"
COMPAT_V1 = "{urn:schemas-microsoft-com:compatibility.v1}"
# Vista, 7, 8, 8.1 and 10 (which 11 shares): the versions whose behaviour the stub asks for.
SUPPORTED_OS = [
    "{e2011457-1546-43c5-a5fe-008deee3d3f0}", "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}",
    "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}", "{1f676c76-80e1-4239-95bb-83d0f6d0da78}",
    "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}",
]


def check_execution_level(root):
    levels = [level.attrib for level in root.iter(f"{ASM_V3}requestedExecutionLevel")]
    if levels != [{"level": "asInvoker", "uiAccess": "false"}]:
        return [f"expected one requestedExecutionLevel asInvoker without uiAccess, found {levels}"]
    return []


def check_manifest(stub):
    with open(stub, "rb") as f:
        image = PeImage(f.read())
    manifests = dict(image.resources(RT_MANIFEST))
    problems = []
    # Resource id 1 is the manifest the loader applies to the process; the only other one
    # names GDI+ for the activation context that finds it side by side on Windows XP.
    if sorted(manifests) != [1, GDIPLUS_MANIFEST_ID]:
        return [f"expected manifests with ids 1 and {GDIPLUS_MANIFEST_ID}; found ids {sorted(manifests)}"]
    # asInvoker in the process manifest, and nothing that asks for more: without a level
    # Windows treats the stub as a legacy program (redirected writes, a prompt for a
    # "setup" in its name); requireAdministrator or autoElevate would ask for elevation.
    problems += check_execution_level(ET.fromstring(manifests[1]))
    if re.search(rb"autoElevate", manifests[1]):
        problems.append("the process manifest names autoElevate")
    if re.search(rb"requestedExecutionLevel|requestedPrivileges", manifests[GDIPLUS_MANIFEST_ID]):
        problems.append("the GDI+ manifest names an execution level")
    supported = [os.get("Id", "").lower() for os in ET.fromstring(manifests[1]).iter(f"{COMPAT_V1}supportedOS")]
    if supported != SUPPORTED_OS:
        problems.append(f"expected the supportedOS entries {SUPPORTED_OS}, found {supported}")
    process = dependencies_of(ET.fromstring(manifests[1]))
    if len(process) != 1:
        problems.append(f"expected the process manifest to name the common controls alone, found {process}")
    else:
        check_identity(process[0], "Microsoft.Windows.Common-Controls", "6.0.0.0", problems)
    gdiplus = dependencies_of(ET.fromstring(manifests[GDIPLUS_MANIFEST_ID]))
    if len(gdiplus) != 1:
        problems.append(f"expected the GDI+ manifest to name GDI+ alone, found {gdiplus}")
    else:
        check_identity(gdiplus[0], "Microsoft.Windows.GdiPlus", "1.0.0.0", problems)
    print(f"{stub}: process manifest of {len(manifests[1])} bytes naming {process}, asInvoker, "
          f"{len(supported)} supportedOS; GDI+ manifest naming {gdiplus}")
    return problems


def main():
    if len(sys.argv) == 4 and sys.argv[1] == "imports":
        problems = check_imports(sys.argv[2], sys.argv[3])
    elif len(sys.argv) == 3 and sys.argv[1] == "manifest":
        problems = check_manifest(sys.argv[2])
    else:
        sys.exit(__doc__)
    for problem in problems:
        print("FAIL:", problem)
    sys.exit(1 if problems else 0)


if __name__ == "__main__":
    main()
