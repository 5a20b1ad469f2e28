#!/usr/bin/env bash
# pixvue-convert.exe (the Windows build, under Wine) on a full disk: a small tmpfs holding a
# hard-linked icon, which is written in place, filled up. A new icon larger than the old one
# fails with "no space left on the device" and leaves the old icon whole under both names;
# a smaller one replaces it whole under both; the names stay one file, and no temporary
# file is left. Wine's own file server opens the files, so the tmpfs is mounted where it
# runs, in this system's mount table, and unmounted on the way out. Needs root.
#
#   full_disk_wine_test.sh PIXVUE-CONVERT.EXE WINE-RUN
set -uo pipefail
exe=${1:?usage: full_disk_wine_test.sh PIXVUE-CONVERT.EXE WINE-RUN}
wine_run=${2:?usage: full_disk_wine_test.sh PIXVUE-CONVERT.EXE WINE-RUN}
[ "$(id -u)" = 0 ] || { echo "SKIP: mounting a small tmpfs needs root"; exit 77; }
exe=$(cd "$(dirname "$exe")" && pwd)/$(basename "$exe")
wine_run=$(cd "$(dirname "$wine_run")" && pwd)/$(basename "$wine_run")

# A folder under /tmp whose Windows path (Z:\tmp\...) has no space or dot in it.
work=$(mktemp -d /tmp/pixvue-fulldisk-XXXXXXXX)
disk=$work/disk
mkdir -p "$disk" "$work/pics" "$work/ref" "$work/src"
cleanup() {
  mountpoint -q "$disk" && umount "$disk"
  rm -rf "$work"
}
trap cleanup EXIT
if ! mount -t tmpfs -o size=256k,mode=0755 tmpfs "$disk"; then
  echo "SKIP: no tmpfs could be mounted here"
  exit 77
fi
winpath() { printf 'Z:%s' "${1//\//\\}"; }

# RGBA pictures of noise (no compression to speak of), 64, 96 and 32 px.
/usr/bin/python3 - "$work/pics" <<'PY'
import random, struct, sys, zlib
def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
for size, seed in ((64, 1), (96, 2), (32, 3)):
    r = random.Random(seed)
    rows = b"".join(b"\0" + bytes(r.randrange(256) for _ in range(size * 4)) for _ in range(size))
    png = (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0))
           + chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b""))
    open(f"{sys.argv[1]}/p{size}.png", "wb").write(png)
PY
convert() {  # folder, png: pixvue-convert.exe's exit status; its messages in $work/err.txt
  timeout 120 "$wine_run" "$exe" -q -o "$(winpath "$1")" "$(winpath "$2")" 2>"$work/err.txt" </dev/null
}
for size in 64 96 32; do
  convert "$work/ref" "$work/pics/p$size.png" || { echo "FAILED: no reference icon for $size px"; exit 1; }
done

fail=0
for new in 96 32; do
  rm -rf "${disk:?}"/*
  mkdir "$disk/icons"
  cp "$work/ref/p64.ico" "$disk/icons/app.ico"
  ln "$disk/icons/app.ico" "$disk/icons/app-link.ico"
  cp "$work/pics/p$new.png" "$work/src/app.png"
  dd if=/dev/zero of="$disk/filler" bs=4k 2>/dev/null  # up to "no space left"
  free_before=$(stat -f -c %a "$disk")
  convert "$disk/icons" "$work/src/app.png"
  status=$?
  said=$(tr -d '\r' <"$work/err.txt" | grep -v '^wine: ')
  if [ "$new" = 96 ]; then
    what="a larger new icon"
    want="$work/ref/p64.ico"
    want_status=1
    want_said="pixvue-convert: $(winpath "$work/src/app.png"): cannot write $(winpath "$disk/icons")\\app.ico: no space left on the device"
  else
    what="a smaller new icon"
    want="$work/ref/p$new.ico"
    want_status=0
    want_said=""
  fi
  check() {
    if eval "$2"; then echo "ok: $what: $1"; else echo "FAILED: $what: $1"; fail=1; fi
  }
  check "exit status $want_status (got $status)" '[ "$status" = "$want_status" ]'
  check "says \"$want_said\" (said \"$said\")" '[ "$said" = "$want_said" ]'
  for name in app.ico app-link.ico; do
    check "$name is the $([ "$new" = 96 ] && echo old || echo new) icon, whole ($(stat -c %s "$disk/icons/$name") bytes)" \
      'cmp -s "$disk/icons/$name" "$want"'
  done
  check "the names are one file" '[ "$(stat -c %h "$disk/icons/app.ico")" = 2 ] && [ "$(stat -c %i "$disk/icons/app.ico")" = "$(stat -c %i "$disk/icons/app-link.ico")" ]'
  check "nothing else in the folder ($(ls -A "$disk/icons" | tr '\n' ' '))" \
    '[ "$(ls -A "$disk/icons" | tr "\n" " ")" = "app-link.ico app.ico " ]'
  [ "$new" = 96 ] && check "no room kept ($free_before free blocks, then $(stat -f -c %a "$disk"))" \
    '[ "$(stat -f -c %a "$disk")" = "$free_before" ]'
done
exit $fail
