#!/usr/bin/python3
"""Writes the view benchmark's picture, the same bytes on every run.

    make_picture.py OUT.png [SIDE]

A SIDE x SIDE (default 4096) 8-bit RGBA PNG: smooth colour fields, fine texture and
grain, and an alpha channel that runs from opaque through soft edges to fully
transparent, so that the view's blend sees every kind of pixel. Compressed with zlib
at level 6 by Pillow. Needs numpy and Pillow (Debian's python3-numpy, python3-pil).
"""
import sys

import numpy as np
from PIL import Image


def main():
    out = sys.argv[1]
    side = int(sys.argv[2]) if len(sys.argv) > 2 else 4096
    rng = np.random.default_rng(4096)
    y, x = np.mgrid[0:side, 0:side].astype(np.float32) / side
    r = 128 + 100 * np.sin(6.0 * x + 2.0 * y)
    g = 128 + 90 * np.cos(5.0 * y - 3.0 * x)
    b = 128 + 80 * np.sin(9.0 * x * y + 1.0)
    texture = 12 * np.sin(180.0 * x) * np.cos(150.0 * y)
    grain = rng.normal(0.0, 6.0, (side, side)).astype(np.float32)
    rgb = np.stack([r + texture + grain, g + texture - grain, b - texture + grain], axis=-1)
    # Alpha: opaque in the middle, soft rings, transparent corners.
    d = np.sqrt((x - 0.5) ** 2 + (y - 0.5) ** 2)
    a = 255 * np.clip(1.4 - 2.2 * d + 0.08 * np.sin(60.0 * d), 0.0, 1.0)
    pixels = np.concatenate([rgb, a[..., None]], axis=-1)
    pixels = np.clip(pixels, 0, 255).astype(np.uint8)
    Image.fromarray(pixels, "RGBA").save(out, compress_level=6)


if __name__ == "__main__":
    main()
