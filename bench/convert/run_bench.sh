#!/usr/bin/env bash
# Whole-process time of turning PNGs into icons: pixvue-convert against icotool -c,
# ImageMagick (convert for one file, mogrify for the batch) and, when given, the
# libpng-based converter of this folder, on the same files, in one run.
#
#   run_bench.sh PIXVUE_CONVERT [LIBPNG_CONVERT] [--smoke]
#
# One 48 x 48 PNG, then a batch of 1,000 (20 with --smoke, which only checks that every
# tool runs and writes its icons), then the wallpapers of /usr/share/wallpapers and
# desktop-base where they are installed. pixvue-convert runs the batches twice: with its
# default -j (one thread per core, at most 8) and with -j 1. Prints the times and the
# ratios.
set -euo pipefail

program=$(realpath "$1")
shift
libpng=""
if [ $# -gt 0 ] && [ "$1" != "--smoke" ]; then
  libpng=$(realpath "$1")
  shift
fi
smoke=0
[ "${1:-}" = "--smoke" ] && smoke=1
here=$(cd "$(dirname "$0")" && pwd)
magick=/usr/bin/convert
mogrify=/usr/bin/mogrify

for tool in hyperfine icotool "$magick" "$mogrify" /usr/bin/python3; do
  command -v "$tool" >/dev/null || { echo "bench: $tool is missing (scripts/deps installs it)"; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# hyperfine splits each command into words as a shell would: every path in one is quoted,
# so that a checkout or a temporary folder with a space in its name runs as well, and the
# commands that run under bash find the work folder in the environment.
q() { printf "'%s'" "${1//\'/\'\\\'\'}"; }
export PIXVUE_BENCH_WORK=$work
P=$(q "$program") W=$(q "$work")
count=1000
runs_one=(--warmup 20 --min-runs 200)
runs_batch=(--warmup 1 --runs 5)
if [ $smoke = 1 ]; then
  count=20
  runs_one=(--runs 3)
  runs_batch=(--runs 2)
fi
/usr/bin/python3 "$here/make_pngs.py" "$work/in" "$count"
mkdir -p "$work/out" "$work/out-mogrify" "$work/out-libpng"
cd "$work/in"
batch=$(ls p*.png | tr '\n' ' ')

echo "== one 48 x 48 PNG"
hyperfine -N "${runs_one[@]}" --export-json "$work/one.json" \
  -n pixvue-convert "$P -q -o $W/out one.png" \
  -n "icotool -c" "icotool -c -o $W/out/one-icotool.ico one.png" \
  -n "convert" "$magick one.png $W/out/one-convert.ico" \
  ${libpng:+-n "libpng-convert" "$(q "$libpng") -o $W/out-libpng one.png"} \
  -n "/bin/true (starting a process)" /bin/true

# Into an empty folder (emptied before every run), and again over the icons already there,
# which each tool replaces: pixvue-convert writes a complete new file and renames it over
# the old one; mogrify, icotool and libpng-convert rewrite the old file in place. (On ext4
# both ways are far dearer than a new file: with auto_da_alloc, truncating a file or
# renaming over one starts writing the new data out at once.)
fresh="bash -c 'rm -rf \"\$PIXVUE_BENCH_WORK/fresh\" && mkdir \"\$PIXVUE_BENCH_WORK/fresh\"'"
echo "== a batch of $count PNGs into an empty folder"
hyperfine -N "${runs_batch[@]}" --prepare "$fresh" --export-json "$work/batch.json" \
  -n pixvue-convert "$P -q -o $W/fresh $batch" \
  -n "pixvue-convert -j 1" "$P -q -j 1 -o $W/fresh $batch" \
  -n "mogrify" "$mogrify -path $W/fresh -format ico $batch" \
  ${libpng:+-n "libpng-convert" "$(q "$libpng") -o $W/fresh $batch"} \
  -n "icotool -c (one process per file)" \
  "bash -c 'for f in p*.png; do icotool -c -o \"\$PIXVUE_BENCH_WORK/fresh/\${f%.png}.ico\" \$f; done'"

echo "== the same batch, replacing the icons written before"
hyperfine -N "${runs_batch[@]}" --export-json "$work/replace.json" \
  -n pixvue-convert "$P -q -o $W/out $batch" \
  -n "pixvue-convert -j 1" "$P -q -j 1 -o $W/out $batch" \
  -n "mogrify" "$mogrify -path $W/out-mogrify -format ico $batch" \
  ${libpng:+-n "libpng-convert" "$(q "$libpng") -o $W/out-libpng $batch"} \
  -n "icotool -c (one process per file)" \
  "bash -c 'for f in p*.png; do icotool -c -o \"\$PIXVUE_BENCH_WORK/out/\${f%.png}-icotool.ico\" \$f; done'"

# The wallpapers (real files only, not the links between their sizes), each under a name
# of its own. Too large for icotool and mogrify's icon writer: pixvue-convert and
# libpng-convert only.
mkdir -p "$work/walls"
n=0
while IFS= read -r f; do
  n=$((n + 1))
  cp "$f" "$work/walls/w$(printf %03d $n).png"
  [ $smoke = 1 ] && [ $n -ge 2 ] && break
done < <(find /usr/share/wallpapers /usr/share/desktop-base -type f -name '*.png' -size +100k 2>/dev/null | sort)
walls=""
if [ "$n" -gt 0 ]; then
  walls=$(for f in "$work"/walls/w*.png; do q "$f"; printf ' '; done)
  bytes=$(du -cb "$work"/walls/w*.png | tail -1 | cut -f1)
  echo "== $n wallpapers ($((bytes / 1048576)) MiB of PNG) into an empty folder"
  hyperfine -N "${runs_batch[@]}" --prepare "$fresh" --export-json "$work/walls.json" \
    -n pixvue-convert "$P -q -o $W/fresh $walls" \
    -n "pixvue-convert -j 1" "$P -q -j 1 -o $W/fresh $walls" \
    ${libpng:+-n "libpng-convert" "$(q "$libpng") -o $W/fresh $walls"}
fi

# Every tool wrote its icons.
for f in out/one.ico out/one-icotool.ico out/one-convert.ico out/p0000.ico \
  out/p0000-icotool.ico out-mogrify/p0000.ico; do
  [ -s "$work/$f" ] || { echo "bench: $f was not written"; exit 1; }
done
[ "$(ls "$work/out"/p*-icotool.ico | wc -l)" -eq "$count" ] || { echo "bench: icotool batch incomplete"; exit 1; }

/usr/bin/python3 - "$work/one.json" "$work/batch.json" "$work/replace.json" "$count" \
  "$work/walls.json" "$n" <<'PY'
import json, os, sys
def means(path):
    return {r["command"]: r["mean"] for r in json.load(open(path))["results"]}
one, fresh, replace = means(sys.argv[1]), means(sys.argv[2]), means(sys.argv[3])
count = int(sys.argv[4])
walls = means(sys.argv[5]) if os.path.exists(sys.argv[5]) else None
def table(title, results, unit, scale):
    ours = results["pixvue-convert"]
    print("%s: pixvue-convert %.3f %s" % (title, ours * scale, unit))
    for name, t in results.items():
        if name != "pixvue-convert":
            print("  %-34s %9.3f %s  %5.1f x pixvue-convert" % (name, t * scale, unit, t / ours))
print()
table("one 48 px icon", one, "ms", 1e3)
table("batch of %d into an empty folder" % count, fresh, "ms", 1e3)
table("batch of %d replacing the icons there" % count, replace, "ms", 1e3)
if walls:
    table("%s wallpapers into an empty folder" % sys.argv[6], walls, "ms", 1e3)
PY
