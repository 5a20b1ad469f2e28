#!/usr/bin/python3
"""Reads every entry of every NAME.ico in a folder with three independent readers and
compares each, pixel for pixel and alpha included, with NAME.K.rgba (K the entry's index in
the directory; little-endian 32-bit width and height, then R, G, B, A rows top-down).
Pillow picks an entry by its size, icotool extracts every entry and the K-th is taken,
ImageMagick reads it as the K-th frame.

usage: read_multi_icons.py FOLDER
Prints one line per entry and reader that disagrees and a summary; exit status 1 when
any reader disagrees or fails."""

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


def read_pillow(ico, index, size, scratch):
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        with Image.open(ico) as im:
            frame = im.ico.getimage(size)
            frame.load()
    return frame.size, frame.convert("RGBA").tobytes()


def read_icotool(ico, index, size, scratch):
    # Every entry extracted at once, as NAME_INDEX_WxHxBITS.png with INDEX counted from 1:
    # icotool's --index and --width filters pick the wrong entry, or fail, once a PNG
    # entry comes before the one asked for (in ImageMagick's icons too).
    out = os.path.join(scratch, "icotool")
    stamp = os.path.join(out, ".from")
    if not os.path.exists(stamp) or open(stamp).read() != ico:
        subprocess.run(["rm", "-rf", out], check=True)
        os.makedirs(out)
        subprocess.run(["icotool", "-x", "-o", out, ico], check=True, capture_output=True)
        with open(stamp, "w") as f:
            f.write(ico)
    prefix = "%s_%d_" % (os.path.basename(ico)[:-4], index + 1)
    found = [n for n in os.listdir(out) if n.startswith(prefix) and n.endswith(".png")]
    if len(found) != 1:
        raise RuntimeError("icotool gave %d files for entry %d" % (len(found), index))
    with Image.open(os.path.join(out, found[0])) as im:
        return im.size, im.convert("RGBA").tobytes()


def read_imagemagick(ico, index, size, scratch):
    frame = "ico:%s[%d]" % (ico, index)
    got = subprocess.run([IMAGEMAGICK, frame, "-format", "%w %h", "info:"], check=True,
                         capture_output=True, text=True).stdout.split()
    raw = subprocess.run([IMAGEMAGICK, frame, "-depth", "8", "rgba:-"], check=True,
                         capture_output=True).stdout
    return (int(got[0]), int(got[1])), raw


READERS = [("Pillow", read_pillow), ("icotool", read_icotool), ("ImageMagick", read_imagemagick)]


def main():
    folder = sys.argv[1]
    names = sorted(n[:-4] for n in os.listdir(folder) if n.endswith(".ico"))
    failures = 0
    checks = 0
    with tempfile.TemporaryDirectory() as scratch:
        for name in names:
            ico = os.path.join(folder, name + ".ico")
            index = 0
            while os.path.exists(os.path.join(folder, "%s.%d.rgba" % (name, index))):
                with open(os.path.join(folder, "%s.%d.rgba" % (name, index)), "rb") as f:
                    data = f.read()
                width, height = struct.unpack("<II", data[:8])
                want = data[8:]
                for reader, read in READERS:
                    checks += 1
                    try:
                        size, got = read(ico, index, (width, height), scratch)
                    except Exception as error:  # a reader that fails is a disagreement
                        print("FAIL %s %s entry %d: reader error: %s" %
                              (reader, name, index, str(error).strip()[:300]))
                        failures += 1
                        continue
                    if size != (width, height):
                        print("FAIL %s %s entry %d: size %s, want %s" %
                              (reader, name, index, size, (width, height)))
                        failures += 1
                    elif got != want:
                        print("FAIL %s %s entry %d: %s" %
                              (reader, name, index, first_difference(want, got, width)))
                        failures += 1
                index += 1
            if index == 0:
                print("FAIL %s: no expected entries beside it" % name)
                failures += 1
    print("%d icons, %d reads, %d disagree" % (len(names), checks, failures))
    return 1 if failures or not names else 0


if __name__ == "__main__":
    sys.exit(main())
