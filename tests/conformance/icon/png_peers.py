#!/usr/bin/python3
"""Sizes of the same pixels written as 8-bit RGBA PNG files by two peers, for every
NAME.rgba in a folder (little-endian 32-bit width and height, then R, G, B, A rows
top-down):

- Pillow, with optimize=True;
- zlib at level 9 over the rows filtered with one filter type on every row, for each of
  the five filter types (0 None, 1 Sub, 2 Up, 3 Average, 4 Paeth), in a file of IHDR, one
  IDAT and IEND.

usage: png_peers.py FOLDER
Prints one line per picture: NAME PILLOW_BYTES PILLOW_COLOUR_TYPE PILLOW_BIT_DEPTH Z0 Z1 Z2
Z3 Z4, the colour type and bit depth being those of Pillow's file as written (a caller
checks them: a Pillow that wrote another layout is no RGBA peer)."""

import io
import os
import struct
import sys
import zlib

from PIL import Image


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def paeth(a, b, c):
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    if pa <= pb and pa <= pc:
        return a
    return b if pb <= pc else c


def filtered_rows(pixels, width, height, kind):
    stride = width * 4
    out = bytearray()
    previous = bytes(stride)
    for y in range(height):
        row = pixels[y * stride:(y + 1) * stride]
        out.append(kind)
        if kind == 0:
            out += row
        else:
            line = bytearray(stride)
            for i in range(stride):
                left = row[i - 4] if i >= 4 else 0
                up = previous[i]
                upper_left = previous[i - 4] if i >= 4 else 0
                if kind == 1:
                    predictor = left
                elif kind == 2:
                    predictor = up
                elif kind == 3:
                    predictor = (left + up) >> 1
                else:
                    predictor = paeth(left, up, upper_left)
                line[i] = (row[i] - predictor) & 0xFF
            out += line
        previous = row
    return bytes(out)


def zlib_png(pixels, width, height, kind):
    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    idat = zlib.compress(filtered_rows(pixels, width, height, kind), 9)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", idat) +
            chunk(b"IEND", b""))


def main():
    folder = sys.argv[1]
    for name in sorted(os.listdir(folder)):
        if not name.endswith(".rgba"):
            continue
        with open(os.path.join(folder, name), "rb") as f:
            data = f.read()
        width, height = struct.unpack("<II", data[:8])
        pixels = data[8:]
        buffer = io.BytesIO()
        Image.frombytes("RGBA", (width, height), pixels).save(buffer, "PNG", optimize=True)
        pillow = buffer.getvalue()
        # IHDR's bit depth and colour type: bytes 24 and 25 of the file.
        sizes = [len(zlib_png(pixels, width, height, kind)) for kind in range(5)]
        print(name[:-len(".rgba")], len(pillow), pillow[25], pillow[24], *sizes)


if __name__ == "__main__":
    main()
