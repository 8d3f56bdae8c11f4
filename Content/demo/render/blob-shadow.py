#!/usr/bin/env python3
"""Writes blob-shadow.png, next to this script: the blob shadows' texture, a
32 x 32 grey disc, white (full shadow) at its centre fading to black (no
shadow) at its rim by 1 - (d / 15.5)^2, d the distance from the centre.

Run it after changing the disc; the output is checked in.
"""

import os
import struct
import zlib

SIZE = 32


def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)


def main():
    c = (SIZE - 1) / 2.0
    rows = b""
    for y in range(SIZE):
        row = bytearray([0])
        for x in range(SIZE):
            d2 = ((x - c) ** 2 + (y - c) ** 2) / (c * c)
            row.append(int(255 * max(0.0, 1.0 - d2)))
        rows += bytes(row)
    png = b"\x89PNG\r\n\x1a\n"
    png += chunk(b"IHDR", struct.pack(">IIBBBBB", SIZE, SIZE, 8, 0, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(rows, 9))
    png += chunk(b"IEND", b"")
    with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "blob-shadow.png"), "wb") as out:
        out.write(png)


if __name__ == "__main__":
    main()
