#!/bin/sh
# Installs the command line into a DESTDIR and checks what it holds: the program (which
# runs) and its manual page, nothing else. The packages are package_test.sh's.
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

echo "install test: passed"
