#!/usr/bin/python3
"""Makes the icons the --extract benchmark reads, from real files where the machine has them:

  OUT/theme-icotool   Debian's icon themes as icons: one icon per name, an entry for each
                      size the theme draws (32-bit bitmaps by icotool -c, the 256 pixel one
                      as PNG with -r)
  OUT/theme-magick    the same pictures, each icon made by ImageMagick's convert
  OUT/auto-magick     the themes' 256 and 512 pixel pictures as icons of ten sizes by
                      convert -define icon:auto-resize
  OUT/system          the icon files the installed packages hold (each distinct one
                      once), as they are

usage: make_corpus.py OUT [LIMIT]   (LIMIT: icons per folder, 300 by default)"""

import collections
import hashlib
import os
import re
import shutil
import subprocess
import sys

MAGICK = "/usr/bin/convert"
THEMES = ["/usr/share/icons/hicolor", "/usr/share/icons/Adwaita"]
SIZES = [16, 22, 24, 32, 48, 64, 128, 256]


def theme_icons():
    """{(theme, name): {size: path}} for the names drawn at three sizes or more."""
    found = collections.defaultdict(dict)
    for theme in THEMES:
        for size in SIZES:
            folder = os.path.join(theme, "%dx%d" % (size, size))
            for root, _, files in os.walk(folder):
                for f in files:
                    if f.endswith(".png"):
                        found[(os.path.basename(theme), f[:-4])][size] = os.path.join(root, f)
    return {k: v for k, v in sorted(found.items()) if len(v) >= 3}


def safe(name):
    return re.sub(r"[^A-Za-z0-9_.+-]", "_", name)


def main():
    out = sys.argv[1]
    limit = int(sys.argv[2]) if len(sys.argv) > 2 else 300
    for sub in ("theme-icotool", "theme-magick", "auto-magick", "system"):
        os.makedirs(os.path.join(out, sub), exist_ok=True)
    icons = list(theme_icons().items())[:limit]
    for (theme, name), sizes in icons:
        stem = safe(theme + "-" + name)
        paths = [sizes[s] for s in sorted(sizes)]
        command = ["icotool", "-c", "-b", "32", "-o", os.path.join(out, "theme-icotool", stem + ".ico")]
        for s in sorted(sizes):
            command += (["-r"] if s >= 256 else []) + [sizes[s]]
        subprocess.run(command, capture_output=True)
        subprocess.run([MAGICK] + paths + [os.path.join(out, "theme-magick", stem + ".ico")],
                       capture_output=True)
    large = []
    for theme in THEMES:
        for size in (512, 256):
            folder = os.path.join(theme, "%dx%d" % (size, size))
            for root, _, files in os.walk(folder):
                large += [os.path.join(root, f) for f in sorted(files) if f.endswith(".png")]
    for path in large[:min(limit, 60)]:
        stem = safe(os.path.basename(os.path.dirname(os.path.dirname(path))) + "-" +
                    os.path.basename(path)[:-4])
        subprocess.run([MAGICK, path, "-define", "icon:auto-resize=256,128,96,64,48,40,32,24,20,16",
                        os.path.join(out, "auto-magick", stem + ".ico")], capture_output=True)
    # The packages' icon files, each distinct file once (a user's home is no corpus: the
    # same file installed in several places there would count several times).
    n = 0
    seen = set()
    for top in ("/usr/share", "/usr/lib", "/opt"):
        for root, dirs, files in os.walk(top):
            dirs.sort()
            for f in sorted(files):
                if n >= limit or not f.lower().endswith((".ico", ".cur")):
                    continue
                path = os.path.join(root, f)
                if not os.path.isfile(path) or os.path.getsize(path) >= 8 << 20:
                    continue
                with open(path, "rb") as data:
                    digest = hashlib.sha256(data.read()).digest()
                if digest in seen:
                    continue
                seen.add(digest)
                n += 1
                shutil.copy(path, os.path.join(out, "system", "%03d-%s" % (n, safe(f))))
    for sub in sorted(os.listdir(out)):
        print("%-14s %4d files" % (sub, len(os.listdir(os.path.join(out, sub)))))


if __name__ == "__main__":
    main()
