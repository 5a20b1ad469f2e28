#!/usr/bin/python3
"""Writes the benchmark's inputs: one.png (48 x 48, RGBA) and COUNT more 48 x 48 RGBA PNGs
named p0000.png ... into FOLDER, each with gradients, soft alpha and some noise, saved
with the usual zlib compression.

usage: make_pngs.py FOLDER COUNT"""

import os
import random
import sys

from PIL import Image


def picture(seed):
    rng = random.Random(seed)
    im = Image.new("RGBA", (48, 48))
    cx, cy = rng.randrange(48), rng.randrange(48)
    pixels = []
    for y in range(48):
        for x in range(48):
            d = (x - cx) ** 2 + (y - cy) ** 2
            alpha = max(0, 255 - d // 4)
            pixels.append(((x * 5 + seed) % 256, (y * 5 + 3 * seed) % 256,
                           (x * y + rng.randrange(16)) % 256, alpha))
    im.putdata(pixels)
    return im


def main():
    folder, count = sys.argv[1], int(sys.argv[2])
    os.makedirs(folder, exist_ok=True)
    picture(0).save(os.path.join(folder, "one.png"))
    for i in range(count):
        picture(i + 1).save(os.path.join(folder, "p%04d.png" % i))


if __name__ == "__main__":
    main()
