#!/usr/bin/python3
"""Compares our downscaler with Pillow's and ImageMagick's.

usage: compare_resamplers.py pillow FOLDER
    For every NAME.src.rgba / NAME.WxH.rgba pair (little-endian 32-bit width and height,
    then R, G, B, A rows top-down) in FOLDER: Pillow's Image.resize(..., LANCZOS) of the
    source on RGBA against ours. Every picture must be opaque. Passes when, over all
    pictures, at least 99% of colour values are within 1, the mean difference is at most
    0.2, and no alpha differs by more than 1.

usage: compare_resamplers.py fringe FOLDER R G B
    For every NAME.src.rgba / NAME.WxH.rgba pair: a picture of one colour (R, G, B) on
    transparent pixels of another colour. Every visible pixel of a faithful downscale has
    the colour R, G, B; how far each resampler's visible pixels are from it (the largest
    difference of a channel, and that difference weighted by the pixel's alpha, which is
    what shows when the icon is drawn). Passes when ours stays within 1 and Pillow's or
    ImageMagick's goes further (the fringe the fixture is made to show)."""

import os
import struct
import subprocess
import sys

import numpy as np
from PIL import Image


def load(path):
    with open(path, "rb") as f:
        data = f.read()
    w, h = struct.unpack("<II", data[:8])
    return np.frombuffer(data[8:], np.uint8).reshape(h, w, 4)


def pairs(folder):
    for name in sorted(os.listdir(folder)):
        if not name.endswith(".rgba") or ".src." in name:
            continue
        stem, size, _ = name.rsplit(".", 2)
        w, h = (int(v) for v in size.split("x"))
        yield stem, (w, h), load(os.path.join(folder, stem + ".src.rgba")), load(
            os.path.join(folder, name))


def pillow(folder):
    within = total = 0
    sum_diff = 0.0
    worst_alpha = 0
    worst = (2.0, "")
    for stem, size, src, ours in pairs(folder):
        assert (src[..., 3] == 255).all(), stem + " is not opaque"
        ref = np.asarray(Image.fromarray(src, "RGBA").resize(size, Image.LANCZOS)).astype(int)
        d = np.abs(ours.astype(int) - ref)
        colour = d[..., :3]
        share = (colour <= 1).mean()
        within += int((colour <= 1).sum())
        total += colour.size
        sum_diff += float(colour.sum())
        worst_alpha = max(worst_alpha, int(d[..., 3].max()))
        if share < worst[0]:
            worst = (share, "%s %dx%d" % (stem, size[0], size[1]))
        print("%-40s %4dx%-4d within 1: %.4f%%  mean %.4f  max %d  alpha max %d" %
              (stem, size[0], size[1], 100 * share, colour.mean(), colour.max(), d[..., 3].max()))
    if total == 0:
        print("no pictures")
        return 1
    share = within / total
    mean = sum_diff / total
    print("all: within 1: %.4f%%  mean %.4f  alpha max %d  weakest: %s (%.4f%%)" %
          (100 * share, mean, worst_alpha, worst[1], 100 * worst[0]))
    return 0 if share >= 0.99 and mean <= 0.2 and worst_alpha <= 1 else 1


def colour_error(pixels, want):
    p = pixels.astype(int)
    visible = p[..., 3] > 0
    err = np.abs(p[..., :3] - want).max(axis=2)
    drawn = err * p[..., 3] / 255.0
    return int(err[visible].max()), float(drawn[visible].max()), int(visible.sum())


def fringe(folder, want):
    want = np.array(want)
    ours_ok = True
    others_fringe = False
    for stem, size, src, ours in pairs(folder):
        results = [("ours", ours)]
        results.append(("Pillow", np.asarray(
            Image.fromarray(src, "RGBA").resize(size, Image.LANCZOS))))
        raw = subprocess.run(
            ["/usr/bin/convert", "-size", "%dx%d" % (src.shape[1], src.shape[0]), "-depth", "8",
             "rgba:-", "-resize", "%dx%d!" % size, "-depth", "8", "rgba:-"],
            input=src.tobytes(), capture_output=True, check=True).stdout
        results.append(("ImageMagick", np.frombuffer(raw, np.uint8).reshape(size[1], size[0], 4)))
        for name, pixels in results:
            err, drawn, visible = colour_error(pixels, want)
            print("%-24s %3dx%-3d %-12s visible %5d  largest colour error %3d  drawn %.2f" %
                  (stem, size[0], size[1], name, visible, err, drawn))
            if name == "ours":
                ours_ok = ours_ok and err <= 1
            elif drawn >= 2:
                others_fringe = True
    print("ours within 1: %s; Pillow or ImageMagick off by 2 or more where drawn: %s" %
          (ours_ok, others_fringe))
    return 0 if ours_ok and others_fringe else 1


if __name__ == "__main__":
    if sys.argv[1] == "pillow":
        sys.exit(pillow(sys.argv[2]))
    sys.exit(fringe(sys.argv[2], [int(v) for v in sys.argv[3:6]]))
