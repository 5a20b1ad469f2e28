#!/usr/bin/env bash
# Kills pixvue-convert at random moments of a batch and checks what is left: every icon
# must be absent, the old icon, or the complete new one (never cut short), and nothing
# else may be in the folder but temporary files named ".pixvue-XXXXXX.tmp" (which only a
# kill that cannot be caught may leave). Not a CI test: run it by hand and read the counts.
#
#   kill_stress.sh PIXVUE_CONVERT [RUNS] [SIGNAL] [JOBS]
#
# RUNS defaults to 200, SIGNAL to KILL (try TERM, INT or HUP: then no temporary file may
# be left either), JOBS (the killed runs' -j) to 1. Half the icons exist beforehand with
# other contents.
set -euo pipefail
# Job control: a script's background jobs otherwise start with SIGINT ignored.
set -m
program=$(realpath "$1")
runs=${2:-200}
signal=${3:-KILL}
jobs=${4:-1}
here=$(cd "$(dirname "$0")" && pwd)
# A signal ignored when the script starts (nohup ignores HUP; a non-interactive shell's
# background jobs ignore INT) stays ignored in the program, which then just finishes.
number=$(kill -l "$signal")
ignored=$(awk '/^SigIgn:/ { print $2 }' /proc/$$/status)
if (((16#$ignored >> (number - 1)) & 1)); then
  echo "stress: SIG$signal is ignored in this shell (nohup? a background job?); the runs would not show anything"
  exit 2
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Inputs: 16 icons of 256 x 256 and 4 pictures of 2048 x 2048, so that a kill lands in a
# small write, a large write or between files.
mkdir -p "$work/in" "$work/ref" "$work/old"
for i in $(seq 0 3); do
  /usr/bin/python3 "$here/make_large_png.py" 2048 "$work/in/big$i.png"
done
for i in $(seq 0 15); do
  /usr/bin/python3 "$here/make_large_png.py" 256 "$work/in/small$i.png"
done
inputs=("$work"/in/*.png)
"$program" -q -j 1 -o "$work/ref" "${inputs[@]}"
names=()
for f in "${inputs[@]}"; do
  n=$(basename "${f%.png}").ico
  names+=("$n")
  [ -s "$work/ref/$n" ] || { echo "stress: no reference icon $n"; exit 1; }
done
# The old icons: every other name, holding bytes that are no icon of these pictures.
for i in "${!names[@]}"; do
  [ $((i % 2)) -eq 0 ] && head -c $((1000 + i)) /dev/urandom >"$work/old/${names[$i]}"
done
start_ns=$(date +%s%N)
"$program" -q -j "$jobs" -o "$work/ref" "${inputs[@]}"
full_ms=$((($(date +%s%N) - start_ns) / 1000000))
echo "a whole batch at -j $jobs takes about $full_ms ms; $runs runs with SIG$signal at random moments in it"

complete=0 old=0 missing=0 bad=0 leftovers=0 runs_with_leftovers=0 finished=0
for run in $(seq 1 "$runs"); do
  rm -rf "$work/out" && mkdir "$work/out"
  cp "$work"/old/*.ico "$work/out/"
  "$program" -q -j "$jobs" -o "$work/out" "${inputs[@]}" &
  pid=$!
  delay=$(awk -v r="$RANDOM" -v m="$full_ms" 'BEGIN { printf "%.4f", (r / 32768) * m / 1000 }')
  sleep "$delay"
  kill -s "$signal" "$pid" 2>/dev/null || true
  if wait "$pid" 2>/dev/null; then finished=$((finished + 1)); fi
  for n in "${names[@]}"; do
    f="$work/out/$n"
    if [ ! -e "$f" ]; then
      missing=$((missing + 1))
    elif cmp -s "$f" "$work/ref/$n"; then
      complete=$((complete + 1))
    elif [ -e "$work/old/$n" ] && cmp -s "$f" "$work/old/$n"; then
      old=$((old + 1))
    else
      bad=$((bad + 1))
      echo "run $run: $n is neither the old icon nor the new one ($(stat -c %s "$f") bytes)"
    fi
  done
  extra=$(ls -A "$work/out" | grep -c -v '\.ico$' || true)
  temps=$(ls -A "$work/out" | grep -c '^\.pixvue-[a-z0-9]\{6\}\.tmp$' || true)
  if [ "$extra" -ne "$temps" ]; then
    echo "run $run: unexpected files: $(ls -A "$work/out" | grep -v '\.ico$' | tr '\n' ' ')"
    bad=$((bad + 1))
  fi
  leftovers=$((leftovers + temps))
  [ "$temps" -gt 0 ] && runs_with_leftovers=$((runs_with_leftovers + 1))
done
echo "icons: $complete complete, $old old, $missing missing, $bad cut short or wrong"
echo "temporary files left: $leftovers in $runs_with_leftovers of $runs runs; $finished runs ended before the signal"
[ "$bad" -eq 0 ]
