#!/usr/bin/python3
"""Real pictures to icons of the auto sizes, file by file: pixvue-convert against
ImageMagick's convert -define icon:auto-resize and Pillow's save(sizes=...), each run
RUNS times per file in turn (the tools interleaved, so that the load of a shared machine
falls on all of them alike); the median wall time per file and tool, and the icon sizes.
Prints each file, then totals, the median speed-up over each peer and the weakest file
(the one where ours gains least).

usage: corpus.py PIXVUE_CONVERT RUNS FILE..."""

import os
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
SIZES = "256,128,96,64,48,40,32,24,20,16"


def timed(command):
    t = time.perf_counter()
    subprocess.run(command, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return time.perf_counter() - t


def main():
    program, runs, files = sys.argv[1], int(sys.argv[2]), sys.argv[3:]
    rows = []
    with tempfile.TemporaryDirectory() as work:
        for path in files:
            ours = os.path.join(work, "ours.ico")
            magick = os.path.join(work, "magick.ico")
            pillow = os.path.join(work, "pillow.ico")
            tools = {
                "pixvue": [program, "-q", "--sizes=auto", "-o", work, path],
                "magick": ["/usr/bin/convert", path, "-define", "icon:auto-resize=" + SIZES, magick],
                "pillow": ["/usr/bin/python3", os.path.join(HERE, "pillow_icon.py"), path, pillow],
            }
            times = {name: [] for name in tools}
            for _ in range(runs):
                for name, command in tools.items():
                    times[name].append(timed(command))
            # pixvue-convert names the icon after the PNG.
            ours = os.path.join(work, os.path.splitext(os.path.basename(path))[0] + ".ico")
            sizes = {"pixvue": os.path.getsize(ours), "magick": os.path.getsize(magick),
                     "pillow": os.path.getsize(pillow)}
            median = {name: statistics.median(t) for name, t in times.items()}
            rows.append((path, median, sizes))
            print("%-70s ours %6.1f ms %7d B | magick %6.1f ms %7d B | pillow %6.1f ms %7d B" %
                  (path[-70:], 1000 * median["pixvue"], sizes["pixvue"], 1000 * median["magick"],
                   sizes["magick"], 1000 * median["pillow"], sizes["pillow"]))
            os.remove(ours)
    if not rows:
        print("no files")
        return 1
    for peer in ("magick", "pillow"):
        ratios = [(r[1][peer] / r[1]["pixvue"], r[0]) for r in rows]
        weakest = min(ratios)
        print("%s: median speed-up %.1fx, weakest %.1fx (%s); bytes ours/theirs %.3f" %
              (peer, statistics.median(x for x, _ in ratios), weakest[0], weakest[1],
               sum(r[2]["pixvue"] for r in rows) / sum(r[2][peer] for r in rows)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
