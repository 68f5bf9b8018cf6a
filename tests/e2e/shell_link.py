#!/usr/bin/env python3
"""Prints what a Windows shortcut (.lnk) points at: its target's local path,
then its working folder and its arguments (an empty line for one it names
not).

    shell_link.py <file.lnk>

Reads the shell link format's header, skips the item list, takes the local
base path from the link information and the working folder from the
string data. Exits 1 when the file is no shortcut or names no local path.
"""
import struct
import sys

(HAS_ID_LIST, HAS_LINK_INFO, HAS_NAME, HAS_RELATIVE_PATH, HAS_WORKING_DIR,
 HAS_ARGUMENTS) = (0x1, 0x2, 0x4, 0x8, 0x10, 0x20)
IS_UNICODE = 0x80


def main(path):
    data = open(path, "rb").read()
    if len(data) < 0x4C or struct.unpack_from("<I", data, 0)[0] != 0x4C:
        sys.exit(f"{path}: not a shortcut")
    flags = struct.unpack_from("<I", data, 0x14)[0]
    at = 0x4C
    if flags & HAS_ID_LIST:
        at += 2 + struct.unpack_from("<H", data, at)[0]
    target = None
    if flags & HAS_LINK_INFO:
        size, _, info_flags = struct.unpack_from("<III", data, at)
        if info_flags & 1:  # a volume and a local base path, in ANSI
            offset = struct.unpack_from("<I", data, at + 16)[0]
            end = data.index(b"\0", at + offset)
            target = data[at + offset:end].decode("latin-1")
        at += size
    strings = {}
    for flag in (HAS_NAME, HAS_RELATIVE_PATH, HAS_WORKING_DIR, HAS_ARGUMENTS):
        if flags & flag:
            count = struct.unpack_from("<H", data, at)[0]
            width = 2 if flags & IS_UNICODE else 1
            raw = data[at + 2:at + 2 + count * width]
            strings[flag] = raw.decode("utf-16-le" if width == 2 else "latin-1")
            at += 2 + count * width
    if not target:
        sys.exit(f"{path}: names no local path")
    print(target)
    print(strings.get(HAS_WORKING_DIR, ""))
    print(strings.get(HAS_ARGUMENTS, ""))


if __name__ == "__main__":
    main(sys.argv[1])
