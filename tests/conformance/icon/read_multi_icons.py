#!/usr/bin/python3
"""Reads every entry of every NAME.ico and NAME.cur in a folder with three independent
readers and compares each, pixel for pixel and alpha included, with NAME.K.rgba (K the
entry's index in the directory; little-endian 32-bit width and height, then R, G, B, A rows
top-down). Pillow picks an entry by its size, icotool extracts every entry and the K-th is
taken, ImageMagick reads it as the K-th frame. Pillow's own cursor reader takes a cursor's
largest entry only, so Pillow is given a cursor's bytes as an icon's (the entries are the
same) and picks each entry by its size there too. Where NAME.hotspots
is beside a file (a line "X Y" per entry), icotool must list the file as a cursor with
those hotspots.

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
    if ico.endswith(".cur"):
        with open(ico, "rb") as f:
            data = bytearray(f.read())
        data[2] = 1  # the type: an icon's
        # Where an icon's directory holds planes and bit count, a cursor's holds the
        # hotspot: the values an icon has there, the bit count from each entry's data.
        for k in range(struct.unpack_from("<H", data, 4)[0]):
            entry = 6 + 16 * k
            offset = struct.unpack_from("<I", data, entry + 12)[0]
            bits = 32 if data[offset + 1:offset + 4] == b"PNG" else \
                struct.unpack_from("<H", data, offset + 14)[0]
            struct.pack_into("<HH", data, entry + 4, 1, bits)
        ico = os.path.join(scratch, "as-icon.ico")
        with open(ico, "wb") as f:
            f.write(data)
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


def check_hotspots(path, want_file):
    """icotool's view of a cursor's hotspots against the lines of want_file; the failures."""
    with open(want_file) as f:
        want = [tuple(int(v) for v in line.split()) for line in f if line.strip()]
    listed = subprocess.run(["icotool", "-l", path], check=True, capture_output=True,
                            text=True).stdout.splitlines()
    got = []
    for line in listed:
        fields = dict(item.split("=", 1) for item in line.split() if "=" in item)
        if not line.startswith("--cursor"):
            return ["not listed as a cursor: " + line]
        got.append((int(fields["--hotspot-x"]), int(fields["--hotspot-y"])))
    return [] if got == want else ["hotspots %s, want %s" % (got, want)]


def main():
    folder = sys.argv[1]
    files = sorted(n for n in os.listdir(folder) if n.endswith(".ico") or n.endswith(".cur"))
    names = [n[:-4] for n in files]
    failures = 0
    checks = 0
    with tempfile.TemporaryDirectory() as scratch:
        for name, file in zip(names, files):
            ico = os.path.join(folder, file)
            hotspots = os.path.join(folder, name + ".hotspots")
            if os.path.exists(hotspots):
                checks += 1
                for problem in check_hotspots(ico, hotspots):
                    print("FAIL icotool %s: %s" % (file, problem))
                    failures += 1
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
