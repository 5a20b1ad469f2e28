#!/usr/bin/env bash
# The window bench by hand (or, with --smoke, a quick run that only checks it works):
#   run_bench.sh WINDOW_BENCH PIXVUE PIXVUE_CONVERT WORK_DIR [--smoke]
# pixvue.exe is PIXVUE_EXE, or the windows preset's build beside this one; without it
# the start is timed for the native program alone, saying so. Wine runs in a prefix of
# this bench's own under WORK_DIR, its wineserver started before the runs and stopped
# after them, together with its virtual display.
set -euo pipefail
bench=$1 native=$2 convert=$3 work=$4 smoke=${5:-}
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)

if [ "$smoke" = --smoke ]; then
  # Natively, on a private display: one start, a batch of 20 made pictures.
  unset DISPLAY
  "$bench" start --native "$native" --runs 1
  "$bench" batch --native "$native" --convert "$convert" --corpus made --files 20 --rounds 1
  exit 0
fi

exe=${PIXVUE_EXE:-$root/build/windows/shell/pixvue.exe}
if [ -f "$exe" ] && command -v wine >/dev/null; then
  export PIXVUE_WINEPREFIX="$work/wine"
  stop_wine() { bash "$root/scripts/wine-prefix" -k "$PIXVUE_WINEPREFIX"; }
  trap stop_wine EXIT
  # shellcheck source=/dev/null
  source "$root/scripts/wine-prefix"  # the prefix, its display and a running wineserver
  echo "== start to the first painted frame: native pixvue and $exe under Wine"
  "$bench" start --native "$native" --wine-exe "$exe" --runs "${PIXVUE_BENCH_RUNS:-15}"
  unset DISPLAY
else
  echo "== start to the first painted frame: native pixvue only (no pixvue.exe at $exe; build the windows preset or set PIXVUE_EXE)"
  "$bench" start --native "$native" --runs "${PIXVUE_BENCH_RUNS:-15}"
fi
for corpus in icons made; do
  echo "== a batch of 500 icons ($corpus): the window's \"Create all list icon\" and pixvue-convert -j 1"
  "$bench" batch --native "$native" --convert "$convert" --corpus "$corpus" --files 500 --rounds 3
done
