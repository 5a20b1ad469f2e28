#!/usr/bin/python3
"""pixvue-convert --extract against icotool -x, file by file: each icon extracted RUNS times
by each tool in turn (interleaved, so that the load of a shared machine falls on both
alike) into an emptied folder; the median wall time per file and tool. Then each folder
of icons at once, one process per tool (ours with its default -j and with -j 1). Prints per folder the files, the totals, the
median and lowest speed-up over icotool and the weakest file (where ours gains least), and
checks on the way that both tools extract the same pictures.

The three weakest files of each folder are timed again, 31 runs each, for the figures
printed.

usage: corpus.py PIXVUE_CONVERT RUNS FOLDER..."""

import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

from PIL import Image

CONFIRM = int(os.environ.get("PIXVUE_BENCH_CONFIRM", "31"))


def timed(command, out):
    shutil.rmtree(out, ignore_errors=True)
    os.makedirs(out)
    t = time.perf_counter()
    result = subprocess.run(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return time.perf_counter() - t, result.returncode


def pictures(folder):
    found = []
    for name in sorted(os.listdir(folder)):
        with Image.open(os.path.join(folder, name)) as im:
            found.append(im.convert("RGBA").tobytes())
    return sorted(found)


def main():
    program, runs, folders = sys.argv[1], int(sys.argv[2]), sys.argv[3:]
    all_differ = []
    with tempfile.TemporaryDirectory() as work:
        a, b = os.path.join(work, "ours"), os.path.join(work, "icotool")
        for folder in folders:
            rows, refused, differ = [], [], []
            files = sorted(os.path.join(folder, f) for f in os.listdir(folder))
            for path in files:
                ours, theirs = [], []
                status = (0, 0)
                for _ in range(runs):
                    t, s1 = timed([program, "-q", "--extract", "-o", a, path], a)
                    ours.append(t)
                    u, s2 = timed(["icotool", "-x", "-o", b, path], b)
                    theirs.append(u)
                    status = (s1, s2)
                if status[1] != 0 or not os.listdir(b):
                    refused.append((os.path.basename(path), status))
                    continue
                if pictures(a) != pictures(b):
                    differ.append(os.path.basename(path))
                rows.append((os.path.basename(path), statistics.median(ours),
                             statistics.median(theirs), os.path.getsize(path)))
            print("== %s: %d files" % (os.path.basename(folder), len(files)))
            if refused:
                print("  icotool refused %d (left out): %s" % (
                    len(refused), ", ".join("%s (ours: exit %d)" % (n, s[0]) for n, s in refused[:6])))
            if differ:
                print("  DIFFERENT PICTURES from icotool: %s" % ", ".join(differ[:10]))
                all_differ += differ
            if not rows:
                continue
            ratios = sorted((t / o, n, o, t, size) for n, o, t, size in rows)
            total_o = sum(r[1] for r in rows)
            total_t = sum(r[2] for r in rows)
            print("  one at a time: ours %.1f ms, icotool %.1f ms in all (%.2fx); per file median "
                  "%.2fx, lowest %.2fx (the three lowest timed again below)" % (1000 * total_o, 1000 * total_t, total_t / total_o,
                                          statistics.median(r[0] for r in ratios), ratios[0][0]))
            # The three weakest again, with CONFIRM runs each: on a shared machine a median of
            # a few runs of a 2 ms process can be far off.
            confirmed = []
            for _, name, _, _, size in ratios[:3]:
                path = os.path.join(folder, name)
                ours, theirs = [], []
                for _ in range(CONFIRM):
                    ours.append(timed([program, "-q", "--extract", "-o", a, path], a)[0])
                    theirs.append(timed(["icotool", "-x", "-o", b, path], b)[0])
                o, t = statistics.median(ours), statistics.median(theirs)
                confirmed.append((t / o, name, o, t, size))
            for ratio, name, o, t, size in sorted(confirmed):
                print("    weakest: %-44s %7d B  ours %.2f ms, icotool %.2f ms: %.2fx" % (
                    name[:44], size, 1000 * o, 1000 * t, ratio))
            # The whole folder in one process each.
            good = [os.path.join(folder, r[0]) for r in rows]
            whole_o = statistics.median(
                timed([program, "-q", "--extract", "-o", a] + good, a)[0] for _ in range(runs))
            whole_1 = statistics.median(
                timed([program, "-q", "-j", "1", "--extract", "-o", a] + good, a)[0]
                for _ in range(runs))
            whole_t = statistics.median(
                timed(["icotool", "-x", "-o", b] + good, b)[0] for _ in range(runs))
            print("  all %d at once: ours %.1f ms (-j 1: %.1f ms), icotool %.1f ms (%.2fx; -j 1 "
                  "%.2fx)" % (len(good), 1000 * whole_o, 1000 * whole_1, 1000 * whole_t,
                              whole_t / whole_o, whole_t / whole_1))
    # A figure for pictures other than icotool's is no figure: the run fails.
    return 1 if all_differ else 0


if __name__ == "__main__":
    sys.exit(main())
