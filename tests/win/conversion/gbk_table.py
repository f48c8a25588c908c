#!/usr/bin/env python3
"""gbk_table.py OUT: the GBK table as iconv converts it, the reference of the conversion
layer's tests. Every two-byte code (lead 0x81-0xFE, trail 0x40-0xFE but 0x7F) that
iconv turns into one UTF-16 unit, as records of four bytes: the code (lead byte first)
and the unit (little-endian)."""
import ctypes
import ctypes.util
import sys

libc = ctypes.CDLL(ctypes.util.find_library("c"))
libc.iconv_open.restype = ctypes.c_void_p
libc.iconv_open.argtypes = [ctypes.c_char_p, ctypes.c_char_p]
libc.iconv.restype = ctypes.c_size_t
libc.iconv.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_char_p), ctypes.POINTER(ctypes.c_size_t),
                       ctypes.POINTER(ctypes.c_char_p), ctypes.POINTER(ctypes.c_size_t)]
libc.iconv_close.argtypes = [ctypes.c_void_p]


def convert(handle, code):
    source = ctypes.create_string_buffer(code, len(code))
    target = ctypes.create_string_buffer(16)
    in_pointer = ctypes.c_char_p(ctypes.addressof(source))
    out_pointer = ctypes.c_char_p(ctypes.addressof(target))
    in_left, out_left = ctypes.c_size_t(len(code)), ctypes.c_size_t(16)
    libc.iconv(handle, None, None, None, None)  # a fresh state for each code
    done = libc.iconv(handle, ctypes.byref(in_pointer), ctypes.byref(in_left), ctypes.byref(out_pointer),
                      ctypes.byref(out_left))
    if done == ctypes.c_size_t(-1).value or in_left.value:
        return None
    return target.raw[:16 - out_left.value]


def main():
    handle = libc.iconv_open(b"UTF-16LE", b"GBK")
    if handle in (None, ctypes.c_void_p(-1).value):
        sys.exit("iconv knows no GBK")
    records = bytearray()
    for lead in range(0x81, 0xFF):
        for trail in range(0x40, 0xFF):
            if trail == 0x7F:
                continue
            unit = convert(handle, bytes([lead, trail]))
            if unit is not None and len(unit) == 2:
                records += bytes([lead, trail]) + unit
    libc.iconv_close(handle)
    with open(sys.argv[1], "wb") as out:
        out.write(records)
    print(f"{len(records) // 4} GBK codes")


if __name__ == "__main__":
    main()
