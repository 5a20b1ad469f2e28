#!/usr/bin/env bash
# pixvue-convert --extract against icotool -x on real icons: Debian's icon themes made into
# icons by icotool and by ImageMagick, the themes' large pictures as icons of ten sizes by
# ImageMagick, and the icon files the installed packages hold (make_corpus.py); file by file and
# each folder at once, medians (corpus.py).
#
#   run_bench.sh PIXVUE_CONVERT [--smoke]
#
# --smoke only checks that it all runs, on a few files.
set -euo pipefail

program=$(realpath "$1")
smoke=0
[ "${2:-}" = "--smoke" ] && smoke=1
here=$(cd "$(dirname "$0")" && pwd)
for tool in icotool /usr/bin/convert /usr/bin/python3; do
  command -v "$tool" >/dev/null || { echo "bench: $tool is missing (scripts/deps installs it)"; exit 1; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
limit=300
runs=7
if [ $smoke = 1 ]; then
  limit=3
  runs=1
  export PIXVUE_BENCH_CONFIRM=1
fi
echo "machine: $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg) (shared with other work)"
/usr/bin/python3 "$here/make_corpus.py" "$work/corpus" "$limit"
folders=()
for sub in theme-icotool theme-magick auto-magick system; do
  [ -n "$(ls -A "$work/corpus/$sub")" ] && folders+=("$work/corpus/$sub")
done
if [ ${#folders[@]} -eq 0 ]; then
  echo "no icon themes or icon files here (apt-get install adwaita-icon-theme)"
  exit 0
fi
/usr/bin/python3 "$here/corpus.py" "$program" "$runs" "${folders[@]}"
echo "machine after: load $(cut -d' ' -f1-3 /proc/loadavg)"
