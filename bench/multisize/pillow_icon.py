#!/usr/bin/python3
"""Pillow's multi-size icon, as a user of Pillow writes one:
Image.open(PNG).save(ICO, sizes=[...]) with the auto sizes.

usage: pillow_icon.py IN.png OUT.ico [--time N]
With --time, the save is also timed N times inside one process and the median printed
(the cost without starting Python and importing Pillow)."""

import statistics
import sys
import time

from PIL import Image

SIZES = [(s, s) for s in (16, 20, 24, 32, 40, 48, 64, 96, 128, 256)]


def save(src, dst):
    with Image.open(src) as im:
        im.save(dst, sizes=SIZES)


if __name__ == "__main__":
    save(sys.argv[1], sys.argv[2])
    if len(sys.argv) > 4 and sys.argv[3] == "--time":
        runs = []
        for _ in range(int(sys.argv[4])):
            t = time.perf_counter()
            save(sys.argv[1], sys.argv[2])
            runs.append(time.perf_counter() - t)
        print("pillow in-process median: %.1f ms" % (1000 * statistics.median(runs)))
