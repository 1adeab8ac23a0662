#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Packs square PNG pictures into one Windows icon file, each kept as PNG.

Usage: icopack.py OUT.ico PICTURE.png [PICTURE.png ...]

Windows reads PNG entries of any size in an icon (since Vista); the
pictures come from packaging/iconrender, so the Start menu shows the same
picture as the window and the Debian menu.
"""
import struct
import sys

PNG_SIGNATURE = b"\x89PNG\r\n\x1a\n"


def png_size(data, name):
    # The IHDR chunk comes first: length, type, then width and height.
    if data[:8] != PNG_SIGNATURE or data[12:16] != b"IHDR":
        sys.exit("icopack: %s is not a PNG picture" % name)
    width, height = struct.unpack(">II", data[16:24])
    if width != height or not 1 <= width <= 256:
        sys.exit("icopack: %s is %d x %d, not square of at most 256" % (name, width, height))
    return width


def main():
    if len(sys.argv) < 3:
        sys.exit("usage: icopack.py OUT.ico PICTURE.png [PICTURE.png ...]")
    pictures = []
    for name in sys.argv[2:]:
        with open(name, "rb") as file:
            data = file.read()
        pictures.append((png_size(data, name), data))
    pictures.sort(key=lambda picture: picture[0])
    header = struct.pack("<HHH", 0, 1, len(pictures))
    entries = b""
    offset = len(header) + 16 * len(pictures)
    for size, data in pictures:
        # A size of 256 is written as 0; 32 bits a pixel, one plane.
        entries += struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    with open(sys.argv[1], "wb") as out:
        out.write(header + entries + b"".join(data for _, data in pictures))


if __name__ == "__main__":
    main()
