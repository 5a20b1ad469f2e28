#!/usr/bin/python3
"""Writes an RGBA PNG of SIZE x SIZE pixels to PATH: gradients with soft alpha and a
little noise (fixed seed), rows with the Sub filter, zlib level 1, 1 MiB IDAT chunks.
Built a band of rows at a time, so that even 16384 x 16384 needs little memory.

usage: make_large_png.py SIZE PATH"""

import struct
import sys
import zlib

import numpy as np


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def main():
    size, path = int(sys.argv[1]), sys.argv[2]
    rng = np.random.default_rng(7)
    x = np.arange(size, dtype=np.uint32)
    with open(path, "wb") as out:
        out.write(bytes([137, 80, 78, 71, 13, 10, 26, 10]))
        out.write(chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)))
        z = zlib.compressobj(1)
        pending = b""
        band = 256
        for y0 in range(0, size, band):
            ys = np.arange(y0, min(size, y0 + band), dtype=np.uint32)[:, None]
            px = np.empty((len(ys), size, 4), dtype=np.uint8)
            px[..., 0] = (x * 255 // size)[None, :]
            px[..., 1] = (ys * 255 // size)
            px[..., 2] = ((x[None, :] + ys) * 127 // size)
            px[..., 3] = 255 - ((x[None, :] ^ ys) & 63)
            px[..., :3] += rng.integers(0, 4, size=(len(ys), size, 3), dtype=np.uint8)
            rows = px.reshape(len(ys), size * 4)
            sub = rows.copy()
            sub[:, 4:] = rows[:, 4:] - rows[:, :-4]
            raw = np.concatenate([np.ones((len(ys), 1), dtype=np.uint8), sub], axis=1)
            pending += z.compress(raw.tobytes())
            while len(pending) >= 1 << 20:
                out.write(chunk(b"IDAT", pending[: 1 << 20]))
                pending = pending[1 << 20:]
        pending += z.flush()
        for i in range(0, len(pending), 1 << 20):
            out.write(chunk(b"IDAT", pending[i:i + (1 << 20)]))
        out.write(chunk(b"IEND", b""))


if __name__ == "__main__":
    main()
