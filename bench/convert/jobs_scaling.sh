#!/usr/bin/env bash
# How -j scales: pixvue-convert -r -o over a tree (default /usr/share/icons: Debian's icon
# themes) into an empty folder at -j 1, 2, 4 and 8, beside the floor: the same file work
# without decoding (file_work_floor) on 1 and 8 threads. hyperfine, the output folder
# removed before every run.
#
#   jobs_scaling.sh PIXVUE_CONVERT FILE_WORK_FLOOR [TREE] [RUNS]
set -euo pipefail
program=$(realpath "$1")
floor=$(realpath "$2")
tree=${3:-/usr/share/icons}
runs=${4:-20}
command -v hyperfine >/dev/null || { echo "bench: hyperfine is missing (scripts/deps installs it)"; exit 1; }
[ -d "$tree" ] || { echo "bench: no $tree (apt-get install adwaita-icon-theme hicolor-icon-theme)"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# hyperfine splits each command into words as a shell would: every path is quoted.
q() { printf "'%s'" "${1//\'/\'\\\'\'}"; }
P=$(q "$program") F=$(q "$floor") T=$(q "$tree") O=$(q "$work/out")
echo "machine: $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg) (shared with other work)"
echo "tree: $tree, $(find "$tree" -iname '*.png' | wc -l) PNG files"
hyperfine -N --warmup 2 --runs "$runs" --prepare "rm -rf $O" --export-json "$work/jobs.json" \
  -n "j 1" "$P -q -j 1 -r -o $O $T" \
  -n "j 2" "$P -q -j 2 -r -o $O $T" \
  -n "j 4" "$P -q -j 4 -r -o $O $T" \
  -n "j 8" "$P -q -j 8 -r -o $O $T" \
  -n "floor, 1 thread" "$F 1 $T $O" \
  -n "floor, 8 threads" "$F 8 $T $O" >/dev/null
/usr/bin/python3 - "$work/jobs.json" <<'PY'
import json, sys
r = {x["command"]: x for x in json.load(open(sys.argv[1]))["results"]}
one, floor8 = r["j 1"]["median"], r["floor, 8 threads"]["median"]
for name, x in r.items():
    print("%-18s median %7.1f ms  (min %6.1f)  user+sys %7.1f ms  j1 / this %5.2f  this / floor(8) %5.2f" % (
        name, 1000 * x["median"], 1000 * x["min"], 1000 * (x["user"] + x["system"]),
        one / x["median"], x["median"] / floor8))
PY
