#!/usr/bin/env bash
# A real corpus in one call: pixvue-convert against ImageMagick's mogrify -format ico, on
# every 8-bit PNG icon of up to 256 pixels a side in Debian's icon themes (what is
# installed under /usr/share/icons and /usr/share/pixmaps: adwaita-icon-theme,
# hicolor-icon-theme, papirus-icon-theme, ...). 16-bit files are left out (mogrify and
# pixvue-convert scale them differently), as are links.
#
#   corpus_vs_mogrify.sh PIXVUE_CONVERT [RUNS] [--smoke]
#   (by hand: cmake --build DIR --target bench_convert_corpus; exit status 77 without icons)
#
# PIXVUE_CONVERT_BASELINE=/path/to/an/older/pixvue-convert adds that build to each
# comparison (with how many times its time this build takes), to see what a change costs.
#
# Each tool gets the same files as arguments of one process (Debian's ImageMagick policy
# forbids reading a list with @LIST) and writes into an empty folder, emptied before every
# run; the files are given unique short names first (links in one flat folder), so that
# neither tool's icons replace one another. Then the same by size group, to find the
# weakest group. Times are medians of RUNS runs (default 5), both tools side by side in
# one loop where they take turns; the ratio is mogrify's median over pixvue-convert's.
set -euo pipefail

program=$(realpath "$1")
runs=5
smoke=0  # --smoke: every 50th file, two runs: only checks that the comparison works
for arg in "${@:2}"; do
  case $arg in
    --smoke) smoke=1 runs=2 ;;
    *) runs=$arg ;;
  esac
done
mogrify=/usr/bin/mogrify
for tool in "$mogrify" /usr/bin/python3; do
  command -v "$tool" >/dev/null || { echo "bench: $tool is missing"; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The corpus: unique flat names (NNNNN-name.png) linking to the real files, one list per
# size group and one for all; the group of a file is the larger side.
/usr/bin/python3 - "$work" "$smoke" <<'EOF'
import os, struct, sys
work, smoke = sys.argv[1], sys.argv[2] == "1"
groups = [(16, "8-16"), (24, "17-24"), (36, "25-36"), (48, "37-48"), (64, "49-64"), (256, "65-256")]
flat = os.path.join(work, "corpus")
os.makedirs(flat)
lists = {name: [] for _, name in groups}
files = []
for root in ("/usr/share/icons", "/usr/share/pixmaps"):
    for folder, _, names in os.walk(root):
        for name in sorted(names):
            path = os.path.join(folder, name)
            if not name.lower().endswith(".png") or os.path.islink(path):
                continue
            with open(path, "rb") as f:
                head = f.read(26)
            if len(head) < 26 or head[:8] != b"\x89PNG\r\n\x1a\n":
                continue
            w, h, depth = struct.unpack(">IIB", head[16:25])
            if depth == 16 or max(w, h) > 256:
                continue
            files.append((path, max(w, h), os.path.getsize(path)))
files.sort()
if smoke:
    files = files[::50]
for i, (path, side, size) in enumerate(files):
    link = "%05d-%s" % (i, os.path.basename(path))
    os.symlink(path, os.path.join(flat, link))
    for limit, name in groups:
        if side <= limit:
            lists[name].append(link)
            break
with open(os.path.join(work, "all.list"), "w") as f:
    f.write("".join(l + "\n" for g in lists.values() for l in g))
for name, links in lists.items():
    with open(os.path.join(work, name + ".list"), "w") as f:
        f.write("".join(l + "\n" for l in links))
total = sum(s for _, _, s in files)
print("corpus: %d PNG files, %.1f MiB, from /usr/share/icons and /usr/share/pixmaps" % (len(files), total / 2**20))
for name, links in lists.items():
    print("  %-7s pixels: %5d files" % (name, len(links)))
EOF

if [ ! -s "$work/all.list" ]; then
  echo "bench: no PNG icons under /usr/share/icons or /usr/share/pixmaps (install adwaita-icon-theme, hicolor-icon-theme, papirus-icon-theme)"
  exit 77
fi

# The time of one list for each tool; prints a line with the medians and the ratio. The
# tools take turns run by run (in a rotating order), so that a change in the machine's load
# falls on all of them alike.
compare() {
  local name=$1 list=$2
  [ -s "$list" ] || return 0
  /usr/bin/python3 - "$name" "$list" "$runs" "$work" "$program" "$mogrify" "${PIXVUE_CONVERT_BASELINE:-}" <<'EOF'
import os, shutil, statistics, subprocess, sys, time
name, listfile, runs, work, program, mogrify, baseline = sys.argv[1:]
files = open(listfile).read().split()
out = os.path.join(work, "out")
tools = [("pixvue-convert", [program, "-q", "-o", out] + files),
         ("mogrify", [mogrify, "-path", out, "-format", "ico"] + files)]
if baseline:
    tools.append(("baseline", [baseline, "-q", "-o", out] + files))
times = {tool: [] for tool, _ in tools}
for run in range(int(runs) + 1):  # the first round warms the caches and is not counted
    for k in range(len(tools)):
        tool, command = tools[(run + k) % len(tools)]
        shutil.rmtree(out, ignore_errors=True)
        os.mkdir(out)
        start = time.perf_counter()
        subprocess.run(command, cwd=os.path.join(work, "corpus"), check=True)
        if run > 0:
            times[tool].append(time.perf_counter() - start)
ours, theirs = statistics.median(times["pixvue-convert"]), statistics.median(times["mogrify"])
line = "  %-8s %5d files  pixvue-convert %7.3f s  mogrify %7.3f s  %5.1fx" % (
    name, len(files), ours, theirs, theirs / ours)
if baseline:
    old = statistics.median(times["baseline"])
    line += "   baseline %7.3f s (this build takes %.2fx its time)" % (old, ours / old)
print(line, flush=True)
EOF
}

# Both tools wrote an icon for every file (checked once, outside the timings).
rm -rf "$work/out" && mkdir "$work/out"
(cd "$work/corpus" && "$program" -q -o "$work/out" $(cat "$work/all.list"))
ours=$(find "$work/out" -name '*.ico' | wc -l)
rm -rf "$work/out" && mkdir "$work/out"
(cd "$work/corpus" && "$mogrify" -path "$work/out" -format ico $(cat "$work/all.list"))
theirs=$(find "$work/out" -name '*.ico' | wc -l)
echo "icons written: pixvue-convert $ours, mogrify $theirs"

echo "== medians of $runs runs, each tool in one process, into an empty folder"
echo "   (the machine is shared with other work: compare the two side by side, not across runs)"
compare all "$work/all.list"
for group in 8-16 17-24 25-36 37-48 49-64 65-256; do
  compare "$group" "$work/$group.list"
done

# One file a call, for the corpus' largest files (most bytes to decode): a start of each
# program per file, so the ratio says more about start-up than a batch does.
echo "== single files, one call each: the 8 largest files of the corpus, medians of $runs runs"
ls -S -L "$work/corpus" >"$work/by-size.list"  # (a pipe into head would end ls early)
head -n 8 "$work/by-size.list" >"$work/largest.list"
while read -r file; do
  printf '%s\n' "$file" >"$work/one.list"
  compare "$(basename "$file" | cut -c1-8)" "$work/one.list" | sed "s|\$|  $(readlink "$work/corpus/$file")|"
done <"$work/largest.list"
