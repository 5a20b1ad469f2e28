#!/usr/bin/python3
"""One icon from several pictures, on real files: pixvue-convert -o ICON against icotool -c
and ImageMagick's convert A B C ICON, whole processes.

The corpus is every icon of Debian's icon themes (adwaita-icon-theme, hicolor-icon-theme)
drawn at two sizes or more up to 256 pixels: the PNGs of one name and context in the size
folders (16x16/legacy/foo.png, 24x24/legacy/foo.png, ...) make one icon. Each tool makes
each icon RUNS times, the tools taking turns (so that the load of a shared machine falls
on all of them alike); the median wall time per icon and tool is kept. icotool is given the
256 pixel picture with -r (stored as PNG, as pixvue-convert stores it); every other entry
it writes, as pixvue-convert does, as a 32-bit bitmap.

Prints the corpus, per group of icons (by their sizes) the median time of each tool and
the median and lowest ratio of each peer's time over ours with the icon that gave the
lowest, the weakest icons, and the icons' sizes in bytes.

usage: corpus.py PIXVUE_CONVERT RUNS [--smoke]"""

import collections
import os
import statistics
import subprocess
import sys
import tempfile
import time

THEMES = ["/usr/share/icons/Adwaita", "/usr/share/icons/hicolor"]
LARGEST = 256


def icon_sets():
    """(name, [paths, largest first]) for every icon drawn at two sizes or more."""
    sets = collections.defaultdict(dict)
    for theme in THEMES:
        if not os.path.isdir(theme):
            continue
        for folder in sorted(os.listdir(theme)):
            size, x, other = folder.partition("x")
            if not x or size != other or not size.isdigit() or int(size) > LARGEST:
                continue
            for context in sorted(os.listdir(os.path.join(theme, folder))):
                where = os.path.join(theme, folder, context)
                if not os.path.isdir(where):
                    continue
                for name in sorted(os.listdir(where)):
                    path = os.path.join(where, name)
                    if name.endswith(".png") and not os.path.islink(path):
                        key = "%s/%s/%s" % (os.path.basename(theme), context, name[:-4])
                        sets[key][int(size)] = path
    return [(key, [by_size[s] for s in sorted(by_size, reverse=True)])
            for key, by_size in sorted(sets.items()) if len(by_size) >= 2]


def timed(command):
    t = time.perf_counter()
    done = subprocess.run(command, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    elapsed = time.perf_counter() - t
    if done.returncode != 0:
        raise RuntimeError("%s failed: %s" % (command[0], done.stderr.decode()[:300]))
    return elapsed


def main():
    program, runs = sys.argv[1], int(sys.argv[2])
    smoke = "--smoke" in sys.argv[3:]
    sets = icon_sets()
    if smoke:
        sets = sets[::max(1, len(sets) // 6)]
    if not sets:
        print("no icon themes installed (apt-get install adwaita-icon-theme hicolor-icon-theme)")
        return 77
    print("%d icons of 2 to %d sizes from %s, %d runs each" %
          (len(sets), max(len(p) for _, p in sets), ", ".join(THEMES), runs))
    rows = []
    with tempfile.TemporaryDirectory() as work:
        out = {tool: os.path.join(work, tool + ".ico") for tool in ("pixvue", "icotool", "magick")}
        for key, paths in sets:
            icotool = ["icotool", "-c", "-o", out["icotool"]]
            for path in paths:
                big = "/%dx%d/" % (LARGEST, LARGEST) in path
                icotool += ["-r", path] if big else [path]
            tools = {
                "pixvue": [program, "-q", "-o", out["pixvue"]] + paths,
                "icotool": icotool,
                "magick": ["/usr/bin/convert"] + paths + [out["magick"]],
            }
            times = {tool: [] for tool in tools}
            for _ in range(runs):
                for tool, command in tools.items():
                    times[tool].append(timed(command))
            median = {tool: statistics.median(t) for tool, t in times.items()}
            size = {tool: os.path.getsize(path) for tool, path in out.items()}
            sizes = "+".join(os.path.basename(os.path.dirname(os.path.dirname(p))).split("x")[0]
                             for p in paths)
            rows.append((key, sizes, median, size))

    def report(title, group):
        ours = [r[2]["pixvue"] for r in group]
        line = "%-34s %4d icons  ours %6.2f ms" % (title, len(group), 1000 * statistics.median(ours))
        for peer in ("icotool", "magick"):
            ratios = [(r[2][peer] / r[2]["pixvue"], r[0]) for r in group]
            low = min(ratios)
            line += "  |  %s %6.2f ms: median %.2fx, lowest %.2fx (%s)" % (
                peer, 1000 * statistics.median(r[2][peer] for r in group),
                statistics.median(x for x, _ in ratios), low[0], low[1])
        print(line)

    by_sizes = collections.defaultdict(list)
    for row in rows:
        by_sizes[row[1]].append(row)
    print("per group of sizes (median of the icons' medians; peer time over ours):")
    for sizes, group in sorted(by_sizes.items(), key=lambda g: -len(g[1])):
        report(sizes, group)
    report("all", rows)
    print("the weakest icons against icotool:")
    for key, sizes, median, _ in sorted(rows, key=lambda r: r[2]["icotool"] / r[2]["pixvue"])[:5]:
        print("  %-60s %-22s ours %.2f ms, icotool %.2f ms (%.2fx), convert %.2f ms (%.2fx)" %
              (key, sizes, 1000 * median["pixvue"], 1000 * median["icotool"],
               median["icotool"] / median["pixvue"], 1000 * median["magick"],
               median["magick"] / median["pixvue"]))
    totals = {tool: sum(r[3][tool] for r in rows) for tool in ("pixvue", "icotool", "magick")}
    print("icons' bytes in all: pixvue-convert %d, icotool %d, convert %d" %
          (totals["pixvue"], totals["icotool"], totals["magick"]))
    return 0


if __name__ == "__main__":
    sys.exit(main())
