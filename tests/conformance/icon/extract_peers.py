#!/usr/bin/python3
"""pixvue-convert --extract and --list against icotool and Pillow, on icons and cursors that
icotool, ImageMagick and Pillow write from generated pictures, and on files written here by
a small writer of our own where no tool writes what is wanted (bitmaps of every depth in a
cursor, a 32-bit bitmap whose alpha is zero everywhere with a mask that means something,
entries that share their bytes, damaged entries, a PNG file named .ico).

Every extracted PNG is compared, pixel for pixel and alpha included, with what
`icotool -x` and Pillow read of that entry. Before each comparison the peer reads a file of
the same kind (depth, width, header) whose pixels are known, written by our writer: where
the installed peer does not read that one as assumed, just that comparison is skipped and
the reason printed.

usage: extract_peers.py PIXVUE_CONVERT
Exit status 0 when all agree, 1 when anything disagrees, 77 when a peer is missing."""

import os
import shutil
import struct
import subprocess
import sys
import tempfile
import warnings

try:
    from PIL import Image, IcoImagePlugin
except ImportError:
    print("skip: no Pillow for /usr/bin/python3")
    sys.exit(77)

IMAGEMAGICK = "/usr/bin/convert"
failures = []
skips = []
checks = 0


def fail(text):
    failures.append(text)
    print("FAIL " + text)


def skip(text):
    if text not in skips:
        skips.append(text)
        print("skip " + text)


# --- Our small writer: bitmap entries from pixels, and icon and cursor files. ---

def dib(width, height, bits, pixels, mask, palette=(), header=40, colours_used=0):
    """A bitmap entry: pixels are indexes at 1, 4 and 8 bits, (r, g, b) at 24 and
    (r, g, b, a) at 32, rows from the top; mask rows hold 1 for transparent."""
    if header == 12:
        head = struct.pack("<IHHHH", 12, width, 2 * height, 1, bits)
        table = b"".join(struct.pack("<BBB", b, g, r) for r, g, b in palette)
    else:
        head = struct.pack("<IiiHHIIiiII", 40, width, 2 * height, 1, bits, 0, 0, 0, 0,
                           colours_used, 0)
        table = b"".join(struct.pack("<BBBB", b, g, r, 0) for r, g, b in palette)
    row_bytes = (width * bits + 31) // 32 * 4
    mask_bytes = (width + 31) // 32 * 4
    rows = b""
    for y in range(height - 1, -1, -1):
        row = bytearray(row_bytes)
        for x in range(width):
            v = pixels[y][x]
            if bits <= 8:
                bit = x * bits
                row[bit // 8] |= v << (8 - bits - bit % 8)
            elif bits == 24:
                row[3 * x:3 * x + 3] = bytes((v[2], v[1], v[0]))
            else:
                row[4 * x:4 * x + 4] = bytes((v[2], v[1], v[0], v[3]))
        rows += bytes(row)
    masks = b""
    for y in range(height - 1, -1, -1):
        row = bytearray(mask_bytes)
        for x in range(width):
            if mask[y][x]:
                row[x // 8] |= 0x80 >> (x % 8)
        masks += bytes(row)
    return head + table + rows + masks


def icon_file(entries, cursor=False, shared=()):
    """entries: (width, height, data, hotspot); an index in shared points at the data of
    the entry before it."""
    out = struct.pack("<HHH", 0, 2 if cursor else 1, len(entries))
    offset = 6 + 16 * len(entries)
    body = b""
    places = []
    for i, (width, height, data, hotspot) in enumerate(entries):
        if i in shared:
            places.append(places[-1])
        else:
            places.append((offset, len(data)))
            offset += len(data)
            body += data
        # An icon's directory repeats the planes and bit count; a cursor's has its hotspot.
        bits = 32 if data[:4] == b"\x89PNG" else struct.unpack_from("<H", data, 10 if data[0] == 12 else 14)[0]
        x, y = hotspot if cursor else (1, bits)
        out += struct.pack("<BBBBHHII", width % 256, height % 256, 0, 0, x, y, places[i][1],
                           places[i][0])
    return out + body


def shown(bits, pixels, mask, palette=()):
    """What a viewer shows of our bitmap: RGBA bytes, rows from the top."""
    any_alpha = bits == 32 and any(p[3] for row in pixels for p in row)
    out = bytearray()
    for y, row in enumerate(pixels):
        for x, v in enumerate(row):
            if bits <= 8:
                r, g, b = palette[v] if v < len(palette) else (0, 0, 0)
            else:
                r, g, b = v[:3]
            a = v[3] if any_alpha else (0 if mask[y][x] else 255)
            out += bytes((r, g, b, a))
    return bytes(out)


def random_bitmap(width, height, bits, seed):
    state = [seed * 2654435761 % 2**32]

    def rand():
        state[0] = (state[0] * 1103515245 + 12345) % 2**31
        return state[0] >> 8

    palette = [(rand() % 256, rand() % 256, rand() % 256) for _ in range(1 << bits)] \
        if bits <= 8 else []
    pixels = []
    mask = []
    for _ in range(height):
        if bits <= 8:
            pixels.append([rand() % (1 << bits) for _ in range(width)])
        elif bits == 24:
            pixels.append([(rand() % 256, rand() % 256, rand() % 256) for _ in range(width)])
        else:
            pixels.append([(rand() % 256, rand() % 256, rand() % 256, rand() % 256)
                           for _ in range(width)])
        mask.append([1 if rand() % 3 == 0 else 0 for _ in range(width)])
    return pixels, mask, palette


# --- Reading: the directory as the file says, and each peer's picture of an entry. ---

def entries_of(path):
    """(width, height) of each entry from its own header (PNG IHDR or bitmap header)."""
    with open(path, "rb") as f:
        data = f.read()
    count = struct.unpack_from("<H", data, 4)[0]
    sizes = []
    for i in range(count):
        size, offset = struct.unpack_from("<II", data, 6 + 16 * i + 8)
        entry = data[offset:offset + size]
        if entry[:8] == b"\x89PNG\r\n\x1a\n":
            sizes.append(struct.unpack_from(">II", entry, 16))
        elif struct.unpack_from("<I", entry, 0)[0] == 12:
            w, h = struct.unpack_from("<HH", entry, 4)
            sizes.append((w, h // 2))
        else:
            w, h = struct.unpack_from("<ii", entry, 4)
            sizes.append((w, h // 2))
    return sizes


def our_names(path, sizes):
    stem = os.path.splitext(os.path.basename(path))[0]
    names, taken = [], set()
    for i, (w, h) in enumerate(sizes):
        name = "%s-%dx%d.png" % (stem, w, h)
        if name in taken:
            name = "%s-%dx%d-%d.png" % (stem, w, h, i)
        taken.add(name)
        names.append(name)
    return names


def rgba_of_png(path):
    with Image.open(path) as im:
        return im.size, im.convert("RGBA").tobytes()


def read_icotool(path, index, scratch):
    # Every entry at once: "-x -i N" gives the first PNG entry whatever N is (icoutils
    # 0.32); the files are named NAME_N_WxHxD.png, N counted from 1 in the directory.
    out = os.path.join(scratch, "icotool-out")
    shutil.rmtree(out, ignore_errors=True)
    os.makedirs(out)
    subprocess.run(["icotool", "-x", "-o", out, path], check=True, capture_output=True)
    stem = os.path.splitext(os.path.basename(path))[0]
    found = [n for n in os.listdir(out) if n.startswith("%s_%d_" % (stem, index + 1))]
    if len(found) != 1:
        raise RuntimeError("icotool wrote %s for entry %d" % (sorted(os.listdir(out)), index))
    return rgba_of_png(os.path.join(out, found[0]))


def read_pillow(path, index, scratch):
    # Pillow reads a cursor's entries only through its icon reader: the same bytes with
    # the type of an icon, and the planes and bit count of each entry where the cursor has
    # its hotspot (Pillow takes the bit count from there).
    with open(path, "rb") as f:
        data = bytearray(f.read())
    if data[2] == 2:
        data[2] = 1
        for i in range(struct.unpack_from("<H", data, 4)[0]):
            size, offset = struct.unpack_from("<II", data, 6 + 16 * i + 8)
            entry = data[offset:offset + size]
            bits = 32 if entry[:4] == b"\x89PNG" else \
                struct.unpack_from("<H", entry, 10 if entry[0] == 12 else 14)[0]
            struct.pack_into("<HH", data, 6 + 16 * i + 4, 1, bits)
    offset = struct.unpack_from("<I", data, 6 + 16 * index + 12)[0]
    copy = os.path.join(scratch, "pillow-copy.ico")
    with open(copy, "wb") as f:
        f.write(data)
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        with open(copy, "rb") as f:
            # Pillow keeps the entries sorted by size: the one at the same offset.
            ico = IcoImagePlugin.IcoFile(f)
            im = ico.frame(next(k for k, e in enumerate(ico.entry) if e["offset"] == offset))
            im.load()
    return im.size, im.convert("RGBA").tobytes()


PEERS = [("icotool", read_icotool), ("Pillow", read_pillow)]
probed = {}


def peer_reads_as_assumed(peer, read, kind, scratch):
    """Whether the peer reads a file of this kind, written by us, as a viewer shows it."""
    key = (peer, kind)
    if key not in probed:
        bits, width, header, zero_alpha = kind
        pixels, mask, palette = random_bitmap(width, 5, bits, 99)
        if zero_alpha:
            pixels = [[p[:3] + (0,) for p in row] for row in pixels]
        probe = os.path.join(scratch, "probe.ico")
        with open(probe, "wb") as f:
            f.write(icon_file([(width, 5, dib(width, 5, bits, pixels, mask, palette, header),
                                None)]))
        try:
            got = read(probe, 0, scratch)
            probed[key] = got == ((width, 5), shown(bits, pixels, mask, palette))
        except Exception:  # a peer that refuses the probe cannot be compared either
            probed[key] = False
    return probed[key]


def features(path):
    """What of a file a peer that reads it whole may not take: entries that share their
    data, a bitmap without its mask, entries whose data is not in the directory's order."""
    with open(path, "rb") as f:
        data = f.read()
    count = struct.unpack_from("<H", data, 4)[0]
    places = [struct.unpack_from("<II", data, 6 + 16 * i + 8) for i in range(count)]
    found = set()
    if len({offset for _, offset in places}) < count:
        found.add("shared")
    if [o for _, o in places] != sorted(o for _, o in places):
        found.add("unordered")
    for i in range(count):
        kind = bitmap_kind(path, i)
        if kind is None:
            continue
        size, offset = places[i]
        entry = data[offset:offset + size]
        bits, width = kind[0], kind[1]
        height = struct.unpack_from("<i", entry, 8)[0] // 2 if kind[2] != 12 else \
            struct.unpack_from("<H", entry, 6)[0] // 2
        if bits == 32 and len(entry) < 40 + width * 4 * height + (width + 31) // 32 * 4 * height:
            found.add("no mask")
    return found


def feature_file(feature, scratch):
    """A file of ours with the feature, and what a viewer shows of each entry."""
    pixels, mask, palette = random_bitmap(12, 6, 8, 42)
    entry = dib(12, 6, 8, pixels, mask, palette)
    picture = shown(8, pixels, mask, palette)
    if feature == "shared":
        entries, shared, pictures = [(12, 6, entry, None)] * 2, (1,), [picture] * 2
    elif feature == "unordered":
        pixels2, mask2, palette2 = random_bitmap(5, 3, 4, 43)
        entries = [(12, 6, entry, None), (5, 3, dib(5, 3, 4, pixels2, mask2, palette2), None)]
        shared, pictures = (), [picture, shown(4, pixels2, mask2, palette2)]
    else:  # a 32-bit bitmap without its mask
        pixels, mask, palette = random_bitmap(12, 6, 32, 44)
        full = dib(12, 6, 32, pixels, mask)
        entries, shared, pictures = [(12, 6, full[:len(full) - 24], None)], (), \
            [shown(32, pixels, mask)]
    data = bytearray(icon_file(entries, shared=shared))
    if feature == "unordered":  # the second entry's data first
        first, second = entries[0][2], entries[1][2]
        body = 6 + 32
        data[body:] = second + first
        struct.pack_into("<I", data, 6 + 12, body + len(second))
        struct.pack_into("<I", data, 22 + 12, body)
    path = os.path.join(scratch, "feature.ico")
    with open(path, "wb") as f:
        f.write(data)
    return path, pictures


def peer_takes(peer, read, feature, scratch):
    key = (peer, feature)
    if key not in probed:
        path, pictures = feature_file(feature, scratch)
        try:
            probed[key] = all(read(path, i, scratch)[1] == p for i, p in enumerate(pictures))
        except Exception:
            probed[key] = False
    return probed[key]


def bitmap_kind(path, index):
    """(bits, width, header size, alpha zero everywhere) of a bitmap entry, or None for PNG."""
    with open(path, "rb") as f:
        data = f.read()
    size, offset = struct.unpack_from("<II", data, 6 + 16 * index + 8)
    entry = data[offset:offset + size]
    if entry[:8] == b"\x89PNG\r\n\x1a\n":
        return None
    header = struct.unpack_from("<I", entry, 0)[0]
    if header == 12:
        width, height2, _, bits = struct.unpack_from("<HHHH", entry, 4)
        table = 3 * (1 << bits) if bits <= 8 else 0
    else:
        width, height2, _, bits = struct.unpack_from("<iiHH", entry, 4)
        used = struct.unpack_from("<I", entry, 32)[0]
        table = 4 * (used or (1 << bits)) if bits <= 8 else 4 * used
    zero_alpha = False
    if bits == 32:
        start = header + table
        rows = entry[start:start + width * 4 * (height2 // 2)]
        zero_alpha = not any(rows[3::4])
    return (bits, width, header, zero_alpha)


def compare(path, out_dir, scratch, extracted):
    global checks
    sizes = entries_of(path)
    names = our_names(path, sizes)
    for i, name in enumerate(names):
        ours_path = os.path.join(out_dir, name)
        if not os.path.exists(ours_path):
            fail("%s entry %d: no %s extracted" % (path, i, name))
            continue
        extracted.add(name)
        ours = rgba_of_png(ours_path)
        kind = bitmap_kind(path, i)
        for peer, read in PEERS:
            label = "%s %s entry %d" % (peer, os.path.basename(path), i)
            missing = [f for f in sorted(features(path)) if not peer_takes(peer, read, f, scratch)]
            if missing:
                skip("%s: the installed %s does not read files with %s (checked on a file of our "
                     "own)" % (label, peer, " or ".join(
                         {"shared": "entries that share their data",
                          "unordered": "entries' data out of the directory's order",
                          "no mask": "32-bit bitmaps without their mask"}[f] for f in missing)))
                continue
            if kind is not None and not peer_reads_as_assumed(peer, read, kind, scratch):
                skip("%s: the installed %s does not read %d-bit bitmaps %d pixels wide%s%s as "
                     "a viewer shows them (checked on a file of our own)" %
                     (label, peer, kind[0], kind[1],
                      " with a %d-byte header" % kind[2] if kind[2] != 40 else "",
                      ", alpha zero everywhere (the mask not taken as alpha)" if kind[3] else ""))
                if kind[3]:
                    # The colours at least must agree.
                    try:
                        theirs = read(path, i, scratch)
                    except Exception as error:
                        fail("%s: reader error: %s" % (label, str(error)[:200]))
                        continue
                    checks += 1
                    if ours[0] != theirs[0] or any(
                            ours[1][k:k + 3] != theirs[1][k:k + 3]
                            for k in range(0, len(ours[1]), 4)):
                        fail("%s: colours differ" % label)
                continue
            try:
                theirs = read(path, i, scratch)
            except Exception as error:
                fail("%s: reader error: %s" % (label, str(error)[:200]))
                continue
            checks += 1
            if theirs[0] != ours[0]:
                fail("%s: size %s, ours %s" % (label, theirs[0], ours[0]))
            elif theirs[1] != ours[1]:
                k = next(k for k in range(0, len(ours[1]), 4) if ours[1][k:k + 4] != theirs[1][k:k + 4])
                fail("%s: pixel %d: theirs %s, ours %s" % (label, k // 4, tuple(theirs[1][k:k + 4]),
                                                          tuple(ours[1][k:k + 4])))


def run(program, args):
    return subprocess.run([program] + args, capture_output=True, text=True)


def main():
    global checks
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    program = sys.argv[1]
    if shutil.which("icotool") is None:
        print("skip: no icotool (Debian's icoutils)")
        return 77
    scratch = tempfile.mkdtemp(prefix="pixvue-extract-peers-")
    try:
        return check_all(program, scratch)
    finally:
        shutil.rmtree(scratch, ignore_errors=True)


def check_all(program, scratch):
    global checks
    src = os.path.join(scratch, "src")
    icons = os.path.join(scratch, "icons")
    os.makedirs(src)
    os.makedirs(icons)

    # Pictures: RGBA with every alpha, opaque RGB, and palette pictures with a transparent
    # colour (what icotool needs for 1, 4 and 8 bits).
    def pattern(size, alpha):
        im = Image.new("RGBA", size)
        w, h = size
        im.putdata([((x * 37 + y * 11) % 256, (x * 5 + y * 71) % 256, (x * y + 3 * x) % 256,
                     (x * 9 + y * 13) % 256 if alpha else 255) for y in range(h) for x in range(w)])
        return im

    for size in (16, 32, 48, 256):
        pattern((size, size), True).save(os.path.join(src, "rgba%d.png" % size))
    pattern((20, 20), False).convert("RGB").save(os.path.join(src, "rgb20.png"))
    for colours, bits in ((2, 1), (16, 4), (200, 8)):
        for width in (13, 32):
            pixels, mask, palette = random_bitmap(width, 11, 8, colours + width)
            im = Image.new("P", (width, 11))
            flat = []
            for c in range(256):
                flat += list(palette[c % len(palette)])
            im.putpalette(flat)
            im.putdata([pixels[y][x] % colours for y in range(11) for x in range(width)])
            im.save(os.path.join(src, "p%d_%d.png" % (colours, width)), transparency=0,
                    bits=bits)

    made = []

    def tool(name, command):
        result = subprocess.run(command, capture_output=True, text=True)
        path = os.path.join(icons, name)
        if result.returncode != 0 or not os.path.exists(path):
            fail("%s could not be made: %s" % (name, (result.stderr or result.stdout).strip()[:200]))
        else:
            made.append(path)

    s = lambda name: os.path.join(src, name)  # noqa: E731
    o = lambda name: os.path.join(icons, name)  # noqa: E731
    # icotool: bitmaps of 1, 4, 8, 24 and 32 bits, PNG entries beside bitmaps, a cursor.
    for colours, bits in ((2, 1), (16, 4), (200, 8)):
        tool("icotool%d.ico" % bits, ["icotool", "-c", "-b", str(bits), "-o", o("icotool%d.ico" % bits),
                                      s("p%d_13.png" % colours), s("p%d_32.png" % colours)])
    tool("icotool24.ico", ["icotool", "-c", "-b", "24", "-o", o("icotool24.ico"), s("p200_13.png"),
                           s("p200_32.png"), s("rgb20.png")])
    tool("icotool32.ico", ["icotool", "-c", "-b", "32", "-o", o("icotool32.ico"), s("rgba48.png"),
                           s("rgba16.png"), "-r", s("rgba256.png")])
    tool("icotool.cur", ["icotool", "-c", "--cursor", "--hotspot-x=3", "--hotspot-y=7", "-o",
                         o("icotool.cur"), s("p16_13.png"), s("rgba32.png")])
    # ImageMagick: 32-bit bitmaps (and what it makes of 256 pixels), 1, 4 and 8-bit ones from
    # palette pictures (it writes no 24-bit entries).
    if os.path.exists(IMAGEMAGICK):
        tool("magick.ico", [IMAGEMAGICK, s("rgba48.png"), s("rgba32.png"), s("rgba16.png"),
                            s("rgba256.png"), o("magick.ico")])
        tool("magick4.ico", [IMAGEMAGICK, s("p16_13.png"), "-type", "palette", o("magick4.ico")])
        tool("magick8.ico", [IMAGEMAGICK, s("p200_13.png"), "-type", "palette", o("magick8.ico")])
        tool("magick1.ico", [IMAGEMAGICK, s("p2_32.png"), "-type", "bilevel", o("magick1.ico")])
    else:
        skip("ImageMagick's icons: no %s" % IMAGEMAGICK)
    # Pillow: PNG entries, and 32-bit bitmaps (which it writes without a mask).
    with Image.open(s("rgba256.png")) as im:
        im.save(o("pillow.ico"), sizes=[(256, 256), (48, 48), (16, 16)])
        made.append(o("pillow.ico"))
        try:
            im.save(o("pillow_bmp.ico"), sizes=[(48, 48), (32, 32), (16, 16)], bitmap_format="bmp")
            made.append(o("pillow_bmp.ico"))
        except (TypeError, ValueError) as error:
            skip("Pillow's bitmap entries: %s" % error)

    # Our writer: a cursor of every depth (hotspots of their own), one with the old 12-byte
    # header, a 32-bit bitmap with alpha zero everywhere
    # whose mask means something, and two entries that share their bytes.
    entries = []
    hotspots = []
    for n, (bits, width, header) in enumerate(((1, 33, 40), (4, 13, 40), (8, 9, 40), (24, 7, 40),
                                               (32, 31, 40))):
        pixels, mask, palette = random_bitmap(width, 6 + n, bits, 7 + n)
        entries.append((width, 6 + n, dib(width, 6 + n, bits, pixels, mask, palette, header),
                        (n, 5 - n)))
        hotspots.append((n, 5 - n))
    with open(o("own.cur"), "wb") as f:
        f.write(icon_file(entries, cursor=True))
    made.append(o("own.cur"))
    pixels, mask, palette = random_bitmap(9, 8, 8, 17)
    with open(o("own_core.cur"), "wb") as f:
        f.write(icon_file([(9, 8, dib(9, 8, 8, pixels, mask, palette, 12), (4, 4))], cursor=True))
    made.append(o("own_core.cur"))
    pixels, mask, _ = random_bitmap(24, 24, 32, 5)
    zero = [[p[:3] + (0,) for p in row] for row in pixels]
    ring = [[0 if 4 <= x < 20 and 4 <= y < 20 else 1 for x in range(24)] for y in range(24)]
    with open(o("zero_alpha.ico"), "wb") as f:
        f.write(icon_file([(24, 24, dib(24, 24, 32, zero, ring), None)]))
    made.append(o("zero_alpha.ico"))
    pixels, mask, palette = random_bitmap(16, 16, 8, 3)
    shared_data = dib(16, 16, 8, pixels, mask, palette)
    with open(o("shared.ico"), "wb") as f:
        f.write(icon_file([(16, 16, shared_data, None), (16, 16, shared_data, None)], shared=(1,)))
    made.append(o("shared.ico"))

    out = os.path.join(scratch, "out")
    result = run(program, ["--extract", "-o", out] + made)
    if result.returncode != 0:
        fail("--extract exit status %d: %s" % (result.returncode, result.stderr.strip()[:500]))
    extracted = set()
    for path in made:
        compare(path, out, scratch, extracted)
    left = sorted(set(os.listdir(out)) - extracted)
    if left:
        fail("files extracted that no entry names: %s" % left)

    # What the mask makes of the zero-alpha bitmap, and the shared bytes read twice.
    got = rgba_of_png(os.path.join(out, "zero_alpha-24x24.png"))
    checks += 1
    if got[1] != shown(32, zero, ring):
        fail("zero_alpha: the mask is not the alpha")
    checks += 1
    if rgba_of_png(os.path.join(out, "shared-16x16.png")) != \
            rgba_of_png(os.path.join(out, "shared-16x16-1.png")):
        fail("shared: the two entries differ")

    # --list shows a cursor's hotspots as icotool -l tells them.
    for path in (o("icotool.cur"), o("own.cur")):
        listed = run(program, ["--list", path]).stdout.splitlines()[1:]
        theirs = subprocess.run(["icotool", "-l", path], capture_output=True, text=True).stdout
        want = []
        for line in theirs.splitlines():
            fields = dict(f[2:].split("=") for f in line.split() if "=" in f)
            if "hotspot-x" not in fields:
                skip("--list hotspots: icotool -l no longer prints --hotspot-x")
                break
            want.append("hotspot %s,%s" % (fields["hotspot-x"], fields["hotspot-y"]))
        checks += 1
        if [line.rsplit(", ", 1)[-1] for line in listed] != want:
            fail("--list %s: %s, icotool: %s" % (path, listed, want))

    # Damaged entries are named and skipped, the good one is written; a PNG is no icon.
    pixels, mask, palette = random_bitmap(8, 8, 4, 1)
    good = dib(8, 8, 4, pixels, mask, palette)
    bad_bits = bytearray(good)
    bad_bits[14] = 3
    data = bytearray(icon_file([(8, 8, good, None), (8, 8, bytes(bad_bits), None),
                                (8, 8, good, None)]))
    struct.pack_into("<I", data, 6 + 32 + 8, 1 << 30)  # entry 2 runs past the end
    with open(o("damaged.ico"), "wb") as f:
        f.write(data)
    shutil.copy(s("rgba16.png"), o("png.ico"))
    out2 = os.path.join(scratch, "out2")
    result = run(program, ["--extract", "-o", out2, o("damaged.ico"), o("png.ico")])
    checks += 1
    errors = result.stderr.splitlines()
    want = ["pixvue-convert: %s: entry 1: bitmap of 3 bits per pixel" % o("damaged.ico"),
            "pixvue-convert: %s: entry 2: 1073741824 bytes at offset %d run past the end of the "
            "file (%d bytes)" % (o("damaged.ico"), 6 + 48 + 2 * len(good), len(data)),
            "pixvue-convert: %s: is a PNG file, not an icon" % o("png.ico")]
    if result.returncode != 1 or errors != want:
        fail("damaged: exit %d, messages %s" % (result.returncode, errors))
    if sorted(os.listdir(out2)) != ["damaged-8x8.png"] or \
            rgba_of_png(os.path.join(out2, "damaged-8x8.png"))[1] != shown(4, pixels, mask, palette):
        fail("damaged: the good entry was not written as it is: %s" % os.listdir(out2))

    print("%d files, %d comparisons, %d disagree, %d skipped" %
          (len(made), checks, len(failures), len(skips)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
