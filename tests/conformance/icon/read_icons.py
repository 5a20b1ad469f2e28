#!/usr/bin/python3
"""Reads every NAME.ico in a folder with three independent readers and compares each
result, pixel for pixel and alpha included, with NAME.rgba (little-endian 32-bit width
and height, then the decoded PNG's R, G, B, A rows top-down).

usage: read_icons.py FOLDER
Prints one line per icon and reader that disagrees and a summary; exit status 1 when any
reader disagrees or fails."""

import os
import struct
import subprocess
import sys
import tempfile
import warnings

from PIL import Image

IMAGEMAGICK = "/usr/bin/convert"


def first_difference(want, got, width):
    for i in range(0, min(len(want), len(got)), 4):
        if want[i:i + 4] != got[i:i + 4]:
            p = i // 4
            return "pixel (%d, %d): want %s, got %s" % (p % width, p // width,
                                                        tuple(want[i:i + 4]), tuple(got[i:i + 4]))
    return "lengths %d and %d" % (len(want), len(got))


def read_pillow(ico, scratch):
    with warnings.catch_warnings():
        # Pillow warns when the image is larger than the directory entry says (over 256).
        warnings.simplefilter("ignore")
        im = Image.open(ico)
        im.load()
    with im:
        return im.size, im.convert("RGBA").tobytes()


def read_icotool(ico, scratch):
    out = os.path.join(scratch, "icotool.png")
    if os.path.exists(out):
        os.remove(out)
    subprocess.run(["icotool", "-x", "-o", out, ico], check=True, capture_output=True)
    with Image.open(out) as im:
        return im.size, im.convert("RGBA").tobytes()


def read_imagemagick(ico, scratch):
    size = subprocess.run([IMAGEMAGICK, "ico:" + ico, "-format", "%w %h", "info:"], check=True,
                          capture_output=True, text=True).stdout.split()
    raw = subprocess.run([IMAGEMAGICK, "ico:" + ico, "-depth", "8", "rgba:-"], check=True,
                         capture_output=True).stdout
    return (int(size[0]), int(size[1])), raw


READERS = [("Pillow", read_pillow), ("icotool", read_icotool), ("ImageMagick", read_imagemagick)]

# ImageMagick takes its size from the directory entry, where a dimension of 256 or more
# is 0, and reads a 300 x 200 icon as 256 x 200: it is left out for such icons.
LARGE_ICON_READERS = ("Pillow", "icotool")


def main():
    folder = sys.argv[1]
    names = sorted(n[:-4] for n in os.listdir(folder) if n.endswith(".ico"))
    failures = 0
    checks = 0
    with tempfile.TemporaryDirectory() as scratch:
        for name in names:
            with open(os.path.join(folder, name + ".rgba"), "rb") as f:
                data = f.read()
            width, height = struct.unpack("<II", data[:8])
            want = data[8:]
            ico = os.path.join(folder, name + ".ico")
            for reader, read in READERS:
                if (width > 256 or height > 256) and reader not in LARGE_ICON_READERS:
                    print("skip %s %s: %d x %d is over 256" % (reader, name, width, height))
                    continue
                checks += 1
                try:
                    size, got = read(ico, scratch)
                except Exception as error:  # a reader that fails is a disagreement
                    print("FAIL %s %s: reader error: %s" % (reader, name, str(error).strip()[:300]))
                    failures += 1
                    continue
                if size != (width, height):
                    print("FAIL %s %s: size %s, want %s" % (reader, name, size, (width, height)))
                    failures += 1
                elif got != want:
                    print("FAIL %s %s: %s" % (reader, name, first_difference(want, got, width)))
                    failures += 1
    print("%d icons, %d reads, %d disagree" % (len(names), checks, failures))
    return 1 if failures or not names else 0


if __name__ == "__main__":
    sys.exit(main())
