#!/usr/bin/env bash
# Whole-process time of turning PNGs into icons: pixvue-convert against icotool -c and
# ImageMagick (convert for one file, mogrify for the batch), on the same files, in one run.
#
#   run_bench.sh PIXVUE_CONVERT [--smoke]
#
# One 48 x 48 PNG, then a batch of 1,000 (20 with --smoke, which only checks that every
# tool runs and writes its icons). Prints the times and the ratios.
set -euo pipefail

program=$(realpath "$1")
smoke=0
[ "${2:-}" = "--smoke" ] && smoke=1
here=$(cd "$(dirname "$0")" && pwd)
magick=/usr/bin/convert
mogrify=/usr/bin/mogrify

for tool in hyperfine icotool "$magick" "$mogrify" /usr/bin/python3; do
  command -v "$tool" >/dev/null || { echo "bench: $tool is missing (scripts/deps installs it)"; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
count=1000
runs_one=(--warmup 20 --min-runs 200)
runs_batch=(--warmup 1 --runs 5)
if [ $smoke = 1 ]; then
  count=20
  runs_one=(--runs 3)
  runs_batch=(--runs 2)
fi
/usr/bin/python3 "$here/make_pngs.py" "$work/in" "$count"
mkdir -p "$work/out"
cd "$work/in"
batch=$(ls p*.png | tr '\n' ' ')

echo "== one 48 x 48 PNG"
hyperfine -N "${runs_one[@]}" --export-json "$work/one.json" \
  -n pixvue-convert "$program -q -o $work/out one.png" \
  -n "icotool -c" "icotool -c -o $work/out/one-icotool.ico one.png" \
  -n "convert" "$magick one.png $work/out/one-convert.ico"

echo "== a batch of $count PNGs"
hyperfine -N "${runs_batch[@]}" --export-json "$work/batch.json" \
  -n pixvue-convert "$program -q -o $work/out $batch" \
  -n "mogrify" "$mogrify -path $work/out -format ico $batch" \
  -n "icotool -c (one process per file)" \
  "bash -c 'for f in p*.png; do icotool -c -o $work/out/\${f%.png}-icotool.ico \$f; done'"

# Every tool wrote its icons.
for f in one.ico one-icotool.ico one-convert.ico p0000.ico p0000-icotool.ico; do
  [ -s "$work/out/$f" ] || { echo "bench: $f was not written"; exit 1; }
done
[ "$(ls "$work/out"/p*-icotool.ico | wc -l)" -eq "$count" ] || { echo "bench: icotool batch incomplete"; exit 1; }

/usr/bin/python3 - "$work/one.json" "$work/batch.json" "$count" <<'PY'
import json, sys
one = {r["command"]: r["mean"] for r in json.load(open(sys.argv[1]))["results"]}
batch = {r["command"]: r["mean"] for r in json.load(open(sys.argv[2]))["results"]}
count = int(sys.argv[3])
print()
print("one 48 px icon: pixvue-convert %.3f ms" % (one["pixvue-convert"] * 1e3))
for name, t in one.items():
    if name != "pixvue-convert":
        print("  %-34s %8.3f ms  %6.1f x pixvue-convert" % (name, t * 1e3, t / one["pixvue-convert"]))
print("batch of %d: pixvue-convert %.1f ms (%.1f us per icon)" %
      (count, batch["pixvue-convert"] * 1e3, batch["pixvue-convert"] * 1e6 / count))
for name, t in batch.items():
    if name != "pixvue-convert":
        print("  %-34s %8.1f ms  %6.1f x pixvue-convert" % (name, t * 1e3, t / batch["pixvue-convert"]))
PY
