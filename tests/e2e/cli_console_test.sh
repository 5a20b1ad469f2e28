#!/usr/bin/env bash
# pixvue-convert.exe writing to a console window: names outside the console's code page
# must show as they are. Wine gives a console program a console on a terminal, so the
# program runs inside `script`, on a pseudo-terminal, and what reaches the terminal is
# compared with the UTF-8 names. The same run with the output going to files gives the
# same bytes.
#
#   cli_console_test.sh PIXVUE-CONVERT.EXE WINE-RUN
set -euo pipefail
exe=${1:?usage: cli_console_test.sh PIXVUE-CONVERT.EXE WINE-RUN}
wine_run=${2:?usage: cli_console_test.sh PIXVUE-CONVERT.EXE WINE-RUN}
command -v script >/dev/null || { echo "SKIP: no script(1) here"; exit 77; }
export LANG=C.UTF-8 LC_ALL=C.UTF-8

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
exe=$(cd "$(dirname "$exe")" && pwd)/$(basename "$exe")
wine_run=$(cd "$(dirname "$wine_run")" && pwd)/$(basename "$wine_run")
cd "$work"
good='файл-日本 ё.png'
missing='нет-ж.png'
# A 2 x 2 RGBA picture.
echo 'iVBORw0KGgoAAAANSUhEUgAAAAIAAAACCAYAAABytg0kAAAAEklEQVR4nGP4z8DwH4RBqAGEAULSBvvOCAouAAAAAElFTkSuQmCC' |
  base64 -d >"$good"

fail=0
check() {  # what, haystack file, needle
  if grep -qF -- "$3" "$2"; then
    echo "ok: $1"
  else
    echo "FAILED: $1: \"$3\" not in:"
    cat -v "$2"
    fail=1
  fi
}

# On the terminal. The console moves the cursor one place for a space at the end of
# what it has drawn; its other cursor codes and the carriage returns are taken out.
# Wine's own processes that this run starts (its desktop, say) must outlive the terminal,
# which hangs up when the run ends: they ignore the hang-up.
status=0
TERM=dumb timeout 120 script -qec "trap '' HUP; '$wine_run' '$exe' -v './$good' './$missing'" /dev/null \
  </dev/null >terminal.raw 2>&1 || status=$?
sed -e 's/\x1b\[1C/ /g' -e 's/\x1b\[[0-9;?]*[A-Za-z]//g' -e 's/\r//g' terminal.raw >terminal.txt
check "the icon's name on the console" terminal.txt "./файл-日本 ё.ico"
check "the missing file's message on the console" terminal.txt \
  "pixvue-convert: ./$missing: no such file"
if [ "$status" -ne 1 ]; then
  echo "FAILED: exit status $status on the console, 1 expected"
  fail=1
fi
[ -f "файл-日本 ё.ico" ] || { echo "FAILED: no icon written"; fail=1; }
rm -f "файл-日本 ё.ico"

# Into files: the bytes as they are.
status=0
timeout 120 "$wine_run" "$exe" -v "./$good" "./$missing" >out.txt 2>err.txt </dev/null || status=$?
sed -i 's/\r//g' out.txt err.txt
check "the icon's name in a file" out.txt "./файл-日本 ё.ico"
check "the missing file's message in a file" err.txt "pixvue-convert: ./$missing: no such file"
[ "$status" -eq 1 ] || { echo "FAILED: exit status $status into files, 1 expected"; fail=1; }
exit $fail
