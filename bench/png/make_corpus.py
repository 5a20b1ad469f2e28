#!/usr/bin/python3
"""Writes the PNG decoding benchmark's corpus, the same bytes on every run.

    make_corpus.py OUT_DIR          the full corpus (about 25 MB)
    make_corpus.py --tiny OUT_DIR   a few small files, for the smoke test

Files:
    photo_rgba.png        2048 x 2048 RGBA, smooth shapes, texture and grain, soft alpha
    screenshot_rgb.png    2560 x 1440 RGB, flat windows, text-like marks, gradients
    palette.png           1024 x 1024, 8-bit palette of 256 colours, some transparent
    interlaced_rgba.png   1024 x 1024 RGBA, Adam7
    icon256.png           256 x 256 RGBA icon: shapes with soft edges on transparency
    icons48/              300 icons of 48 x 48 RGBA

Each row gets the filter whose output has the smallest sum of absolute values (as
common encoders choose), and the data is compressed with zlib at level 6.
Needs numpy (Debian's python3-numpy).
"""
import os
import struct
import sys
import zlib

import numpy as np

SIGNATURE = bytes([137, 80, 78, 71, 13, 10, 26, 10])
ADAM7 = [(0, 0, 8, 8), (4, 0, 8, 8), (0, 4, 4, 8), (2, 0, 4, 4),
         (0, 2, 2, 4), (1, 0, 2, 2), (0, 1, 1, 2)]


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def filter_rows(rows, bpp):
    """rows: (h, rowbytes) uint8. Returns the filtered scanlines with filter bytes."""
    x = rows.astype(np.int16)
    h, n = x.shape
    left = np.zeros_like(x)
    left[:, bpp:] = x[:, :-bpp]
    up = np.zeros_like(x)
    up[1:] = x[:-1]
    ul = np.zeros_like(x)
    ul[1:, bpp:] = x[:-1, :-bpp]
    p = left + up - ul
    pa, pb, pc = np.abs(p - left), np.abs(p - up), np.abs(p - ul)
    paeth = np.where((pa <= pb) & (pa <= pc), left, np.where(pb <= pc, up, ul))
    candidates = np.stack([x, x - left, x - up, x - ((left + up) >> 1), x - paeth]) & 0xFF
    signed = np.where(candidates > 127, 256 - candidates, candidates)
    choice = np.argmin(signed.sum(axis=2), axis=0)
    chosen = candidates[choice, np.arange(h)].astype(np.uint8)
    return np.concatenate([choice.astype(np.uint8)[:, None], chosen], axis=1).tobytes()


def encode(pixels, colour_type, interlace=False, palette=None, trns=None):
    """pixels: (h, w, channels) uint8 (or (h, w) palette indexes)."""
    if pixels.ndim == 2:
        pixels = pixels[:, :, None]
    h, w, ch = pixels.shape
    if interlace:
        raw = b""
        for x0, y0, dx, dy in ADAM7:
            sub = pixels[y0::dy, x0::dx]
            if sub.shape[0] and sub.shape[1]:
                raw += filter_rows(sub.reshape(sub.shape[0], -1), ch)
    else:
        raw = filter_rows(pixels.reshape(h, -1), ch)
    out = SIGNATURE + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, colour_type, 0, 0,
                                                 1 if interlace else 0))
    if palette is not None:
        out += chunk(b"PLTE", palette.astype(np.uint8).tobytes())
    if trns is not None:
        out += chunk(b"tRNS", bytes(trns))
    data = zlib.compress(raw, 6)
    for i in range(0, len(data), 8192):  # 8 KiB chunks, as many encoders write them
        out += chunk(b"IDAT", data[i:i + 8192])
    return out + chunk(b"IEND", b"")


def smooth_noise(rng, h, w, cell):
    """Value noise: random values on a grid of `cell` pixels, bilinearly interpolated."""
    gh, gw = h // cell + 2, w // cell + 2
    grid = rng.random((gh, gw))
    ys = np.arange(h) / cell
    xs = np.arange(w) / cell
    y0, x0 = ys.astype(int), xs.astype(int)
    fy, fx = (ys - y0)[:, None], (xs - x0)[None, :]
    a = grid[y0][:, x0]
    b = grid[y0][:, x0 + 1]
    c = grid[y0 + 1][:, x0]
    d = grid[y0 + 1][:, x0 + 1]
    return (a * (1 - fx) + b * fx) * (1 - fy) + (c * (1 - fx) + d * fx) * fy


def photo(rng, h, w, alpha=True):
    yy, xx = np.mgrid[0:h, 0:w].astype(np.float64)
    light = 0.5 + 0.25 * np.sin(xx / w * 3.1 + 0.7) * np.cos(yy / h * 2.3)
    texture = sum(smooth_noise(rng, h, w, max(2, c)) * wgt
                  for c, wgt in ((w // 4, 0.45), (w // 16, 0.3), (w // 64, 0.15), (4, 0.1)))
    channels = []
    for k, tint in enumerate((1.0, 0.85, 0.7)):
        v = (light * 0.5 + texture * 0.5 * tint + 0.08 * k) * 255
        v += rng.normal(0, 2.0, (h, w))  # sensor grain
        channels.append(np.clip(v, 0, 255))
    if alpha:
        r = np.hypot(xx - w / 2, yy - h / 2) / (0.5 * min(w, h))
        a = np.clip((1.25 - r) * 400, 0, 255)
        channels.append(a)
    return np.stack(channels, axis=2).astype(np.uint8)


def screenshot(rng, h, w):
    img = np.empty((h, w, 3), np.uint8)
    img[:] = (236, 236, 236)
    img[: 40] = np.linspace(70, 110, w, dtype=np.uint8)[None, :, None]  # top bar gradient
    for _ in range(14):  # windows
        x0, y0 = rng.integers(0, w - w // 6), rng.integers(40, h - h // 5)
        ww, wh = rng.integers(w // 8, w // 3), rng.integers(h // 7, h // 2)
        x1, y1 = min(w, x0 + ww), min(h, y0 + wh)
        img[y0:y1, x0:x1] = rng.integers(200, 256, 3)
        img[y0:y0 + 28, x0:x1] = np.linspace(40, 90, x1 - x0, dtype=np.uint8)[None, :, None]
        img[y0:y1, x0] = img[y0:y1, x1 - 1] = img[y1 - 1, x0:x1] = (120, 120, 120)
        for ty in range(y0 + 40, y1 - 16, 18):  # lines of text-like marks
            tx = x0 + 12
            while tx < x1 - 60:
                word = rng.integers(3, 9)
                for _ in range(word):
                    glyph = rng.random((11, 7)) < 0.35
                    img[ty:ty + 11, tx:tx + 7][glyph] = (30, 30, 30)
                    tx += 8
                tx += 8
    ph, pw = h * 380 // 1440, w * 580 // 2560  # a picture inside
    img[h - ph - 40:h - 40, w - pw - 40:w - 40] = photo(rng, ph, pw, alpha=False)
    return img


def palette_image(rng, h, w):
    levels = photo(rng, h, w, alpha=False).astype(np.int32)
    index = (levels[:, :, 0] // 43) * 36 + (levels[:, :, 1] // 43) * 6 + levels[:, :, 2] // 43
    index = np.clip(index, 0, 215).astype(np.uint8)
    palette = np.array([(r * 51, g * 51, b * 51) for r in range(6) for g in range(6)
                        for b in range(6)] + [(0, 0, 0)] * 40)
    return index, palette, [255] * 200 + [128] * 8 + [0] * 8


def icon(rng, size):
    yy, xx = np.mgrid[0:size, 0:size].astype(np.float64) + 0.5
    c = size / 2
    img = np.zeros((size, size, 4))
    shape = rng.integers(0, 3)
    if shape == 0:
        d = c * 0.85 - np.hypot(xx - c, yy - c)
    elif shape == 1:
        d = c * 0.8 - np.maximum(np.abs(xx - c), np.abs(yy - c)) + size * 0.08
    else:
        d = c * 0.8 - (np.abs(xx - c) + np.abs(yy - c)) * 0.75
    cover = np.clip(d, 0, 1)
    base = rng.integers(40, 230, 3)
    shade = 1.15 - 0.5 * (yy / size)
    for k in range(3):
        img[:, :, k] = np.clip(base[k] * shade, 0, 255)
    inner = np.clip(d - size * 0.12, 0, 1)
    img[:, :, :3] = img[:, :, :3] * (1 - inner[:, :, None] * 0.35) + 255 * inner[:, :, None] * 0.35
    img[:, :, 3] = cover * 255
    img[cover == 0, :3] = 0
    return np.round(img).astype(np.uint8)


def main():
    args = sys.argv[1:]
    tiny = "--tiny" in args
    args = [a for a in args if a != "--tiny"]
    if len(args) != 1:
        sys.exit(__doc__)
    out = args[0]
    os.makedirs(os.path.join(out, "icons48"), exist_ok=True)
    rng = np.random.default_rng(20240611)
    s = 1 if not tiny else 0
    files = {
        "photo_rgba.png": lambda: encode(photo(rng, 2048 if s else 40, 2048 if s else 40), 6),
        "screenshot_rgb.png": lambda: encode(screenshot(rng, 1440 if s else 320, 2560 if s else 480), 2),
        "palette.png": lambda: (lambda i, p, t: encode(i, 3, palette=p, trns=t))(
            *palette_image(rng, 1024 if s else 24, 1024 if s else 24)),
        "interlaced_rgba.png": lambda: encode(photo(rng, 1024 if s else 21, 1024 if s else 21), 6,
                                              interlace=True),
        "icon256.png": lambda: encode(icon(rng, 256 if s else 32), 6),
    }
    for name, make in files.items():
        with open(os.path.join(out, name), "wb") as f:
            f.write(make())
    for i in range(300 if s else 3):
        with open(os.path.join(out, "icons48", "icon%03d.png" % i), "wb") as f:
            f.write(encode(icon(rng, 48), 6))


if __name__ == "__main__":
    main()
