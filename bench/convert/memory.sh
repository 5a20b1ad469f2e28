#!/usr/bin/env bash
# Peak memory of the whole job, PNG file to icon file, for pictures of 1024, 4096 and
# 16384 pixels square (RGBA), against the picture's RGBA size and the file's size:
#
#   memory.sh PIXVUE_CONVERT [LIBPNG_CONVERT] [SIZE...]
#
# Each program converts each picture once into an empty folder; the peak is the maximum
# resident set size that GNU time reports. The pictures are made in a temporary folder
# (16384 x 16384 takes about a minute and 0.5 GB of disk).
set -euo pipefail
pixvue=$(realpath "$1")
shift
libpng=""
if [ $# -gt 0 ] && [ -x "$1" ]; then
  libpng=$(realpath "$1")
  shift
fi
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(1024 4096 16384)
here=$(cd "$(dirname "$0")" && pwd)
[ -x /usr/bin/time ] || { echo "memory: /usr/bin/time is missing (package time)"; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

peak_kib() {  # program args... -> the maximum resident set size in KiB
  /usr/bin/time -f '%M' -o "$work/time" "$@" >/dev/null
  cat "$work/time"
}

printf '%-7s %12s %12s | %14s %7s %7s | %14s %7s\n' size "RGBA MiB" "file MiB" \
  "pixvue MiB" "/RGBA" "over" "libpng MiB" "/RGBA"
for size in "${sizes[@]}"; do
  png="$work/p$size.png"
  /usr/bin/python3 "$here/make_large_png.py" "$size" "$png"
  rgba=$((size * size * 4))
  file=$(stat -c %s "$png")
  rm -rf "$work/out" && mkdir "$work/out"
  ours=$(peak_kib "$pixvue" -q -o "$work/out" "$png")
  [ -s "$work/out/p$size.ico" ] || { echo "memory: pixvue-convert wrote no icon"; exit 1; }
  theirs="-"
  theirs_ratio="-"
  if [ -n "$libpng" ]; then
    rm -rf "$work/out" && mkdir "$work/out"
    t=$(peak_kib "$libpng" -o "$work/out" "$png")
    theirs=$(awk -v k="$t" 'BEGIN { printf "%.1f", k / 1024 }')
    theirs_ratio=$(awk -v k="$t" -v r="$rgba" 'BEGIN { printf "%.3f", k * 1024 / r }')
  fi
  # "over": the peak less the RGBA size and the file's size, which the job may hold.
  awk -v k="$ours" -v r="$rgba" -v f="$file" -v s="$size" -v t="$theirs" -v tr="$theirs_ratio" \
    'BEGIN { printf "%-7s %12.1f %12.1f | %14.1f %7.3f %7.1f | %14s %7s\n", s, r / 1048576,
             f / 1048576, k / 1024, k * 1024 / r, (k * 1024 - r - f) / 1048576, t, tr }'
  rm -f "$png"
done
