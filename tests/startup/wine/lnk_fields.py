#!/usr/bin/env python3
"""Prints what a Windows shortcut (.lnk) points at, one "name=value" line each: target (the link
information's local path), workdir, arguments and icon (the string data). Fails on a file that is not
a shell link or is cut short.
  lnk_fields.py <file.lnk> [ANSI code page, default 936]"""
import struct
import sys

LINK_CLSID = bytes.fromhex("0114020000000000c000000000000046")
HAS_ID_LIST, HAS_LINK_INFO, HAS_NAME, HAS_RELATIVE_PATH = 0x1, 0x2, 0x4, 0x8
HAS_WORKING_DIR, HAS_ARGUMENTS, HAS_ICON_LOCATION, IS_UNICODE = 0x10, 0x20, 0x40, 0x80
VOLUME_ID_AND_LOCAL_BASE_PATH = 0x1


class Broken(Exception):
    pass


def unpack(fmt, data, offset):
    size = struct.calcsize(fmt)
    if offset < 0 or offset + size > len(data):
        raise Broken(f"cut short at {offset}")
    return struct.unpack_from(fmt, data, offset)


def zero_terminated(data, offset, ansi):
    end = data.find(b"\0", offset)
    if offset >= len(data) or end < 0:
        raise Broken(f"no terminated string at {offset}")
    return data[offset:end].decode(ansi)


def zero_terminated_wide(data, offset):
    end = offset
    while True:
        if end + 2 > len(data):
            raise Broken(f"no terminated string at {offset}")
        if data[end:end + 2] == b"\0\0":
            return data[offset:end].decode("utf-16-le")
        end += 2


def link_info_path(info, ansi):
    """The local base path (the Unicode one where the header carries it) and the common path suffix."""
    header_size, flags, _, local_base, _, suffix = unpack("<IIIIII", info, 4)
    if not flags & VOLUME_ID_AND_LOCAL_BASE_PATH:
        return None
    path = zero_terminated(info, local_base, ansi)
    tail = zero_terminated(info, suffix, ansi)
    if header_size >= 0x24:
        local_base_wide, suffix_wide = unpack("<II", info, 28)
        path = zero_terminated_wide(info, local_base_wide)
        tail = zero_terminated_wide(info, suffix_wide)
    return path + tail


def fields(data, ansi):
    (header_size,) = unpack("<I", data, 0)
    if header_size != 0x4C or data[4:20] != LINK_CLSID:
        raise Broken("not a shell link")
    (flags,) = unpack("<I", data, 20)
    offset = header_size
    if flags & HAS_ID_LIST:
        (size,) = unpack("<H", data, offset)
        offset += 2 + size
    result = {"target": None}
    if flags & HAS_LINK_INFO:
        (size,) = unpack("<I", data, offset)
        result["target"] = link_info_path(data[offset:offset + size], ansi)
        offset += size
    unit = 2 if flags & IS_UNICODE else 1
    for flag, name in ((HAS_NAME, "name"), (HAS_RELATIVE_PATH, "relative"), (HAS_WORKING_DIR, "workdir"),
                       (HAS_ARGUMENTS, "arguments"), (HAS_ICON_LOCATION, "icon")):
        if not flags & flag:
            continue
        (count,) = unpack("<H", data, offset)
        text = data[offset + 2:offset + 2 + count * unit]
        if len(text) != count * unit:
            raise Broken(f"{name} cut short")
        # Some writers count the terminating zero as well.
        result[name] = text.decode("utf-16-le" if unit == 2 else ansi).rstrip("\0")
        offset += 2 + count * unit
    return result


def main():
    if len(sys.argv) not in (2, 3):
        sys.exit(__doc__)
    ansi = "cp" + (sys.argv[2] if len(sys.argv) == 3 else "936")
    with open(sys.argv[1], "rb") as f:
        data = f.read()
    try:
        result = fields(data, ansi)
    except (Broken, UnicodeDecodeError) as e:
        sys.exit(f"{sys.argv[1]}: {e}")
    for name in ("target", "workdir", "arguments", "icon"):
        print(f"{name}={result.get(name) or ''}")


if __name__ == "__main__":
    main()
