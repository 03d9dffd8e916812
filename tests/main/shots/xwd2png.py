#!/usr/bin/env python3
"""Crops a part of an X screen dump (XWD, 24/32 bits, as Xvfb -fbdir writes it) into a PNG:
   xwd2png.py <Xvfb_screen0> <out.png> [x y width height]
Without the rectangle, the picture is cut to what is not the black background."""
import struct
import sys
import zlib

data = open(sys.argv[1], "rb").read()
h = struct.unpack(">25I", data[:100])
header_size, bpp, bpl, ncolors = h[0], h[11], h[12], h[19]
width, height, byte_order = h[4], h[5], h[7]
pixels = header_size + ncolors * 12
step = bpp // 8


def pixel(c, r):
    at = header_size + ncolors * 12 + r * bpl + c * step
    return data[at:at + 3] if byte_order == 0 else data[at + 1:at + 4][::-1]


if len(sys.argv) > 6:
    x, y, w, hh = (int(v) for v in sys.argv[3:7])
else:
    # A line belongs to the picture when more than a mouse pointer's width of it is not black.
    used_rows = [r for r in range(height) if sum(pixel(c, r) != b"\0\0\0" for c in range(0, width, 2)) > 12]
    used_cols = [c for c in range(width) if sum(pixel(c, r) != b"\0\0\0" for r in range(0, height, 2)) > 12]
    x, y = used_cols[0], used_rows[0]
    w, hh = used_cols[-1] - x + 1, used_rows[-1] - y + 1
rows = []
for r in range(y, y + hh):
    line = bytearray(b"\0")
    start = pixels + r * bpl
    for c in range(x, x + w):
        p = data[start + c * (bpp // 8): start + c * (bpp // 8) + 4]
        b, g, red = (p[0], p[1], p[2]) if byte_order == 0 else (p[3], p[2], p[1])
        line += bytes((red, g, b))
    rows.append(bytes(line))


def chunk(kind, body):
    return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF)


png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, hh, 8, 2, 0, 0, 0))
png += chunk(b"IDAT", zlib.compress(b"".join(rows), 9)) + chunk(b"IEND", b"")
open(sys.argv[2], "wb").write(png)
