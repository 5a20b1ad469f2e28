#!/bin/sh
# Installs the command line into a DESTDIR and makes its Debian package, and checks what
# each holds: the program (which runs) and its manual page, nothing else.
# Usage: install_test.sh BUILD_DIR
set -eu
build=$1
work=$(mktemp -d "${TMPDIR:-/tmp}/pixvue-install-test.XXXXXX")
trap 'rm -rf "$work"' EXIT INT TERM

fail() { echo "install test: $*" >&2; exit 1; }

# cmake --install into a DESTDIR, under a prefix of our choosing.
DESTDIR="$work/dest" cmake --install "$build" --prefix /opt/pv --component cli >"$work/install.log" 2>&1 ||
  { cat "$work/install.log"; fail "cmake --install failed"; }
(cd "$work/dest" && find . -type f | sort) >"$work/installed"
echo "installed:"; sed 's/^/  /' "$work/installed"
grep -qx './opt/pv/bin/pixvue-convert' "$work/installed" || fail "no bin/pixvue-convert"
grep -Eqx './opt/pv/share/man/man1/pixvue-convert\.1(\.gz)?' "$work/installed" || fail "no man1/pixvue-convert.1"
[ "$(wc -l <"$work/installed")" -eq 2 ] || fail "more than the program and its manual page"
"$work/dest/opt/pv/bin/pixvue-convert" --version | head -n 1 | grep -q '^pixvue-convert [0-9]' ||
  fail "the installed program does not run"
page=$(find "$work/dest" -name 'pixvue-convert.1*')
if command -v groff >/dev/null; then
  case $page in *.gz) gzip -dc "$page" ;; *) cat "$page" ;; esac >"$work/page.1"
  warnings=$(groff -man -ww -z "$work/page.1" 2>&1)
  [ -z "$warnings" ] || fail "the manual page has groff warnings: $warnings"
  groff -man -Tascii "$work/page.1" 2>/dev/null | sed 's/.\x08//g' | grep -q -- '--files-from' || fail "the manual page lacks --files-from"
fi

# cpack -G DEB: the package of the command line, and what dpkg-deb says it holds.
if ! command -v cpack >/dev/null || ! command -v dpkg-deb >/dev/null; then
  echo "install test: no cpack or dpkg-deb here; the package is not checked"
  exit 77
fi
(cd "$build" && cpack -G DEB -B "$work/package") >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log"; fail "cpack -G DEB failed"; }
deb=$(find "$work/package" -maxdepth 1 -name '*.deb')
[ -n "$deb" ] || fail "cpack made no .deb"
echo "package $(basename "$deb"):"
dpkg-deb -c "$deb" | tee "$work/contents" | sed 's/^/  /'
awk '$1 !~ /^d/ {print $6}' "$work/contents" | sort >"$work/files"
printf '%s\n' ./usr/bin/pixvue-convert ./usr/share/man/man1/pixvue-convert.1.gz >"$work/want"
diff "$work/want" "$work/files" || fail "the package holds other files than the command line's"
[ "$(dpkg-deb -f "$deb" Package)" = pixvue-convert ] || fail "the package is not named pixvue-convert"
dpkg-deb -x "$deb" "$work/unpacked"
"$work/unpacked/usr/bin/pixvue-convert" --help | grep -q -- '--recursive' || fail "the packaged program does not run"
echo "install test: passed"
