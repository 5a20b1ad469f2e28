#!/usr/bin/python3
"""Writes the benchmark's picture: a 1024 x 1024 RGBA PNG with smooth shading, fine noise,
hard edges and a soft-edged round alpha mask, like a large rendered application icon.

usage: make_input.py OUT.png"""

import sys

import numpy as np
from PIL import Image

y, x = np.mgrid[0:1024, 0:1024].astype(np.float64)
rng = np.random.default_rng(11)
r = 127 + 120 * np.sin(x / 37.0) + rng.integers(0, 12, x.shape)
g = 127 + 127 * np.cos(y / 23.0 + x / 90.0)
b = np.where(((x // 64) + (y // 64)) % 2 == 0, 230, 40) + 20 * np.sin((x + y) / 11.0)
d = np.hypot(x - 511.5, y - 511.5)
a = np.clip((470 - d) * 3, 0, 255)
rgba = np.dstack([r, g, b, a]).clip(0, 255).astype(np.uint8)
Image.fromarray(rgba, "RGBA").save(sys.argv[1])
