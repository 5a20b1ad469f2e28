#!/usr/bin/env bash
# Icons of the auto sizes (16 to 256) from one large picture: pixvue-convert --sizes=auto
# against ImageMagick (convert -define icon:auto-resize) and Pillow (save(sizes=...)),
# side by side in one run, whole processes, medians; the icons' sizes beside.
#
#   run_bench.sh PIXVUE_CONVERT [--smoke]
#
# First the 1024 x 1024 RGBA picture of make_input.py with hyperfine, then real pictures
# file by file (corpus.py): Debian's icon themes (the 512 and 256 pixel PNGs) and a few
# wallpapers, where installed. --smoke only checks that every tool runs.
set -euo pipefail

program=$(realpath "$1")
smoke=0
[ "${2:-}" = "--smoke" ] && smoke=1
here=$(cd "$(dirname "$0")" && pwd)
magick=/usr/bin/convert
sizes=256,128,96,64,48,40,32,24,20,16

for tool in hyperfine "$magick" /usr/bin/python3; do
  command -v "$tool" >/dev/null || { echo "bench: $tool is missing (scripts/deps installs it)"; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# hyperfine splits each command into words as a shell would: every path in one is quoted,
# so that a checkout or a temporary folder with a space in its name runs as well.
q() { printf "'%s'" "${1//\'/\'\\\'\'}"; }
P=$(q "$program") W=$(q "$work") H=$(q "$here")
runs=(--warmup 3 --min-runs 30)
corpus_runs=5
if [ $smoke = 1 ]; then
  runs=(--runs 2)
  corpus_runs=1
fi
/usr/bin/python3 "$here/make_input.py" "$work/big.png"
echo "machine: $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg) (shared with other work)"

echo "== a 1024 x 1024 RGBA PNG to an icon of 10 sizes"
hyperfine -N "${runs[@]}" --export-json "$work/big.json" \
  -n pixvue-convert "$P -q --sizes=auto -o $W $W/big.png" \
  -n "convert -define icon:auto-resize" "$magick $W/big.png -define icon:auto-resize=$sizes $W/magick.ico" \
  -n "Pillow save(sizes=...)" "/usr/bin/python3 $H/pillow_icon.py $W/big.png $W/pillow.ico"
/usr/bin/python3 "$here/pillow_icon.py" "$work/big.png" "$work/pillow.ico" --time "$([ $smoke = 1 ] && echo 1 || echo 15)"
/usr/bin/python3 - "$work/big.json" <<'PY'
import json, sys
r = {x["command"]: x for x in json.load(open(sys.argv[1]))["results"]}
ours = r["pixvue-convert"]
for name, x in r.items():
    print("%-34s median %7.1f ms  user+sys %7.1f ms  %5.1fx ours" % (
        name, 1000 * x["median"], 1000 * (x["user"] + x["system"]), x["median"] / ours["median"]))
PY
echo "icon sizes: pixvue-convert $(stat -c %s "$work/big.ico") B, ImageMagick $(stat -c %s "$work/magick.ico") B, Pillow $(stat -c %s "$work/pillow.ico") B"
"$program" --list "$work/big.ico" | head -3

echo "== real pictures, file by file (medians of $corpus_runs runs)"
files=()
for dir in /usr/share/icons/Adwaita/512x512 /usr/share/icons/Adwaita/256x256 /usr/share/icons/hicolor/256x256; do
  [ -d "$dir" ] && while IFS= read -r f; do files+=("$f"); done < <(find "$dir" -name '*.png' | sort)
done
for f in /usr/share/wallpapers/Kay/contents/images/1080x1920.png \
         /usr/share/wallpapers/FlyingKonqui/contents/images/2560x1600.png \
         /usr/share/wallpapers/Patak/contents/images/5120x2880.png; do
  [ -f "$f" ] && files+=("$f")
done
if [ $smoke = 1 ]; then files=("${files[@]:0:2}"); fi
if [ ${#files[@]} -eq 0 ]; then
  echo "no icon themes or wallpapers installed (apt-get install adwaita-icon-theme desktop-base)"
else
  /usr/bin/python3 "$here/corpus.py" "$program" "$corpus_runs" "${files[@]}"
fi
