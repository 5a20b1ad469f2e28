#!/usr/bin/env python3
"""Draws the program's own art and writes it next to this script.

    zelt.ico     the main icon: 48, 32 and 16 pixels, 32-bit with alpha
    stream0.png  the picture the image view shows at start: 48 x 48, RGBA
    icons/pixvue-N.png  the main icon for the Linux desktop's icon theme (hicolor), at
                 16, 32, 48 and 256 pixels, RGBA (the first three are zelt.ico's images)

Only the standard library is used (zlib and struct), so anyone can rerun it:

    python3 resources/make_art.py

The shapes are described in a unit square and sampled 4 x 4 times per pixel, so
every size gets smooth edges with real partial alpha. The output is deterministic:
running the script again gives the same bytes.
"""

import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
SUB = 4  # samples per pixel along each axis


# --- Shapes: each returns True where the point (x, y) in [0, 1]^2 is inside. -------


def rounded_rect(x, y, x0, y0, x1, y1, r):
    if x < x0 or x > x1 or y < y0 or y > y1:
        return False
    cx = min(max(x, x0 + r), x1 - r)
    cy = min(max(y, y0 + r), y1 - r)
    return (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def circle(x, y, cx, cy, r):
    return (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def below_line(x, y, ax, ay, bx, by):
    """True below the line through a and b (y grows downward)."""
    t = (x - ax) / (bx - ax)
    return y >= ay + t * (by - ay)


def lerp(a, b, t):
    return tuple(a[i] + (b[i] - a[i]) * t for i in range(len(a)))


def over(dst, src):
    """Straight-alpha "source over destination" of two RGBA tuples in 0..1."""
    sa = src[3]
    da = dst[3]
    oa = sa + da * (1 - sa)
    if oa <= 0:
        return (0.0, 0.0, 0.0, 0.0)
    rgb = [(src[i] * sa + dst[i] * da * (1 - sa)) / oa for i in range(3)]
    return (rgb[0], rgb[1], rgb[2], oa)


# --- The two pictures -----------------------------------------------------------------


def icon_sample(x, y):
    """The main icon: a blue tile holding a small framed landscape."""
    c = (0.0, 0.0, 0.0, 0.0)
    # Soft shadow under the tile.
    if rounded_rect(x, y, 0.08, 0.10, 0.96, 0.98, 0.18):
        c = over(c, (0.0, 0.0, 0.0, 0.30))
    # The tile, blue with a vertical gradient.
    if rounded_rect(x, y, 0.04, 0.04, 0.92, 0.92, 0.18):
        c = over(c, lerp((0.36, 0.62, 0.96), (0.10, 0.30, 0.72), y) + (1.0,))
    # The picture inside: a white frame, sky, sun, two hills.
    if rounded_rect(x, y, 0.18, 0.22, 0.78, 0.74, 0.05):
        c = over(c, (1.0, 1.0, 1.0, 1.0))
        if 0.23 <= x <= 0.73 and 0.27 <= y <= 0.69:
            c = over(c, lerp((0.70, 0.86, 1.0), (0.92, 0.97, 1.0), (y - 0.27) / 0.42) + (1.0,))
            if circle(x, y, 0.60, 0.39, 0.07):
                c = over(c, (1.0, 0.80, 0.15, 1.0))
            if below_line(x, y, 0.23, 0.62, 0.45, 0.44) and below_line(x, y, 0.45, 0.44, 0.70, 0.69):
                c = over(c, (0.22, 0.62, 0.30, 1.0))
            if below_line(x, y, 0.40, 0.69, 0.60, 0.53) and below_line(x, y, 0.60, 0.53, 0.80, 0.69):
                c = over(c, (0.14, 0.48, 0.24, 1.0))
    return c


def picture_sample(x, y):
    """The start picture: a sheet with a folded corner, half-transparent stripes and
    a soft shadow, so that the view's blending against its background shows."""
    c = (0.0, 0.0, 0.0, 0.0)
    fold = 0.26
    sheet_x0, sheet_y0, sheet_x1, sheet_y1 = 0.16, 0.06, 0.84, 0.92

    def in_sheet(px, py):
        if not rounded_rect(px, py, sheet_x0, sheet_y0, sheet_x1, sheet_y1, 0.04):
            return False
        # The top right corner is cut off along the fold.
        return (px - (sheet_x1 - fold)) - (py - sheet_y0) <= 0

    if in_sheet(x - 0.04, y - 0.04):
        c = over(c, (0.0, 0.0, 0.0, 0.28))
    if in_sheet(x, y):
        c = over(c, lerp((1.0, 1.0, 1.0), (0.88, 0.91, 0.95), y) + (1.0,))
        # Colour stripes, partly transparent.
        for i, colour in enumerate(((0.90, 0.25, 0.22), (0.98, 0.70, 0.15),
                                    (0.25, 0.68, 0.32), (0.22, 0.45, 0.88))):
            y0 = 0.42 + i * 0.115
            if 0.26 <= x <= 0.74 and y0 <= y <= y0 + 0.07:
                c = over(c, colour + (0.85,))
    # The folded-over corner: the triangle under the cut, inside the sheet.
    fx0 = sheet_x1 - fold
    if in_sheet(x, y) and x >= fx0 and y <= sheet_y0 + fold:
        c = over(c, (0.72, 0.78, 0.86, 1.0))
    return c


def render(sample, size):
    """Returns size * size RGBA tuples of 0..255, top row first."""
    out = []
    n = SUB * SUB
    for py in range(size):
        for px in range(size):
            acc = [0.0, 0.0, 0.0, 0.0]
            for sy in range(SUB):
                for sx in range(SUB):
                    r, g, b, a = sample((px + (sx + 0.5) / SUB) / size,
                                        (py + (sy + 0.5) / SUB) / size)
                    # Average premultiplied colour, then un-premultiply.
                    acc[0] += r * a
                    acc[1] += g * a
                    acc[2] += b * a
                    acc[3] += a
            a = acc[3] / n
            if a <= 0:
                out.append((0, 0, 0, 0))
                continue
            rgb = [min(255, max(0, round(acc[i] / acc[3] * 255))) for i in range(3)]
            out.append((rgb[0], rgb[1], rgb[2], min(255, max(0, round(a * 255)))))
    return out


# --- File formats -----------------------------------------------------------------------


def png_bytes(size, pixels):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    raw = bytearray()
    for y in range(size):
        raw.append(0)  # filter: none
        for x in range(size):
            raw.extend(pixels[y * size + x])
    ihdr = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)  # 8-bit RGBA
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) +
            chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + chunk(b"IEND", b""))


def ico_image(size, pixels):
    """One icon image: BITMAPINFOHEADER (doubled height), BGRA rows bottom-up, and an
    AND mask that is set where the pixel is fully transparent."""
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    colour = bytearray()
    for y in reversed(range(size)):
        for x in range(size):
            r, g, b, a = pixels[y * size + x]
            colour.extend((b, g, r, a))
    stride = ((size + 31) // 32) * 4
    mask = bytearray()
    for y in reversed(range(size)):
        row = bytearray(stride)
        for x in range(size):
            if pixels[y * size + x][3] == 0:
                row[x // 8] |= 0x80 >> (x % 8)
        mask.extend(row)
    return header + bytes(colour) + bytes(mask)


def ico_bytes(images):
    """images: list of (size, data). Writes the header, the directory, then the data."""
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    body = b""
    for size, data in images:
        out += struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
        body += data
    return out + body


def main():
    icon = [(s, ico_image(s, render(icon_sample, s))) for s in (48, 32, 16)]
    with open(os.path.join(HERE, "zelt.ico"), "wb") as f:
        f.write(ico_bytes(icon))
    with open(os.path.join(HERE, "stream0.png"), "wb") as f:
        f.write(png_bytes(48, render(picture_sample, 48)))
    os.makedirs(os.path.join(HERE, "icons"), exist_ok=True)
    for size in (16, 32, 48, 256):
        with open(os.path.join(HERE, "icons", "pixvue-%d.png" % size), "wb") as f:
            f.write(png_bytes(size, render(icon_sample, size)))


if __name__ == "__main__":
    main()
