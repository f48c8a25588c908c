#!/usr/bin/env python3
"""Size of the shipped installer stub and its largest contributors, from the linker map.

  stub_size.py STUB.exe STUB.map [TOP]

Contributors are the input files the linker kept (an object of ours, a member of a
system library), summed over the sections that take bytes in the file (not .bss)."""
import collections
import os
import re
import sys

# 112 KiB until the uninstaller learnt to trust only what its own installation made (its
# record read for its meaning, links left alone, other products' files kept, a partial
# uninstall finished later, a self-removing copy nobody can swap): about 10 KiB.
# 140 KiB since the stub decodes solid archives: liblzma's decoder (LZMA2, the x86
# filter, CRC-32, xz's small variant) is about 20 KiB of it.
GOAL = 140 * 1024
# What `make test` holds the stub to: the goal and 4 KiB more. The x86 branch filter's
# decoder (about 2 KiB) keeps it above the goal today; it is worth it for a product of
# Windows programs, which its filter makes about 0.3 % smaller: 50 KB of a 16 MB download.
CHECK_BUDGET = GOAL + 4 * 1024
FILE_SECTIONS = {".text", ".data", ".rdata", ".rsrc", ".idata", ".eh_frame", ".CRT", ".tls", ".pdata", ".xdata", ".reloc"}


def contributions(map_path):
    sizes = collections.Counter()
    output_section, pending_name = None, None
    in_memory_map = False
    with open(map_path, encoding="utf-8", errors="replace") as f:
        for line in f:
            if line.startswith("Linker script and memory map"):
                in_memory_map = True
                continue
            if not in_memory_map:
                continue
            m = re.match(r"^(\.\S+)\s", line)
            if m:
                output_section = m.group(1)
                continue
            m = re.match(r"^ (\.\S+|COMMON)\s+0x([0-9a-f]+)\s+0x([0-9a-f]+)\s+(\S.*)$", line)
            if not m and pending_name:
                m2 = re.match(r"^\s+0x([0-9a-f]+)\s+0x([0-9a-f]+)\s+(\S.*)$", line)
                if m2:
                    m = (pending_name, m2.group(1), m2.group(2), m2.group(3))
            pending_name = None
            if m is None:
                m1 = re.match(r"^ (\.\S+)\s*$", line)
                pending_name = m1.group(1) if m1 else None
                continue
            _, address, size, origin = m if isinstance(m, tuple) else m.groups()
            if output_section not in FILE_SECTIONS or int(address, 16) == 0:
                continue
            sizes[short_name(origin.strip())] += int(size, 16)
    return sizes


def short_name(origin):
    """'…/lib/libmingwex.a(lib32_libmingwex_a-foo.o)' -> 'libmingwex.a(foo.o)';
    'installer/CMakeFiles/installer-stub.dir/start/main.cpp.obj' -> 'installer/start/main.cpp'."""
    m = re.match(r"(.*/)?([^/]+\.a)\((.*)\)$", origin)
    if m:
        member = re.sub(r"^lib32_lib\w+?_a-", "", m.group(3))
        library = m.group(2)
        own = {"libarchive.a": "archive/", "libsystem.a": "system/", "libpackage.a": "package/",
               "libtext.a": "text/", "libinstaller_core.a": "installer/", "libpicture.a": "picture/", "libzip_rules.a": "zip_rules/", "libminizip_unzip.a": "minizip/", "libminizip_io.a": "minizip/",
               "libz.a": "zlib/", "libzlib_static.a": "zlib/"}
        if library in own:
            return own[library] + re.sub(r"\.(cpp|c)\.obj$", r".\1", member)
        return f"{library}({member})"
    m = re.match(r"(\w+)/CMakeFiles/[^/]+\.dir/(.*)\.obj$", origin)
    if m:
        return f"{m.group(1)}/{m.group(2)}"
    if re.search(r"\.ltrans\.o$", origin):
        return "our code (optimised at the link)"
    return os.path.basename(origin)


IMPORT_LIBRARIES = re.compile(r"^lib(kernel32|user32|gdi32|advapi32|shell32|ole32|oleaut32|comctl32|comdlg32|shlwapi|msvcrt)\.a\((?!lib32_)")


def group_of(name):
    if IMPORT_LIBRARIES.match(name) or name == "dll stuff":
        return "import tables (system DLLs)"
    if name == "our code (optimised at the link)":
        # The stub is optimised across files when it is linked: our code and the libraries
        # built with it (minizip, zlib) come out of the link as one object.
        return "our code and its libraries (optimised at the link)"
    if name == "installer.rc.res":
        return "resources (manifest, icon)"
    if "/" in name and "(" not in name:
        return name.split("/")[0] + "/"
    return "C runtime and start-up code (mingw)"


def main():
    # --check: the size budget of `make test`; fails, with the same breakdown, above it.
    args = [a for a in sys.argv[1:] if a != "--check"]
    check = len(args) != len(sys.argv) - 1
    stub, map_path = args[0], args[1]
    top = int(args[2]) if len(args) > 2 else 12
    size = os.path.getsize(stub)
    sizes = contributions(map_path)
    print(f"   installer-stub.exe (stripped): {size} bytes = {size / 1024:.1f} KiB; goal <= {GOAL // 1024} KiB "
          f"({'met' if size <= GOAL else 'NOT met'}, {size / GOAL:.2f} of it)")
    groups = collections.Counter()
    for name, n in sizes.items():
        groups[group_of(name)] += n
    print("   by part (bytes of code, data and resources the linker kept):")
    for name, n in groups.most_common():
        print(f"     {n:8d}  {name}")
    print(f"     {size - sum(groups.values()):8d}  PE headers and section alignment")
    print(f"   largest {top} contributors:")
    for name, n in sizes.most_common(top):
        print(f"     {n:8d}  {name}")
    if check and size > CHECK_BUDGET:
        print(f"the stub is {size - CHECK_BUDGET} bytes over its budget of {CHECK_BUDGET} bytes", file=sys.stderr)
        sys.exit(1)


if __name__ == "__main__":
    main()
