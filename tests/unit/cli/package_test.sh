#!/bin/sh
# Makes the Debian packages with `cpack -G DEB` and checks each: its files, its control
# fields, the copyright file, the changelog, a stripped program (pixvue-convert statically
# linked, pixvue with its GTK libraries declared), and lintian's verdict where lintian is
# installed (no error and no warning; what it says besides is printed).
# Usage: package_test.sh BUILD_DIR VERSION WITH_WINDOW_PROGRAM(ON|OFF)
set -eu
build=$1
version=$2
window=$3
work=$(mktemp -d "${TMPDIR:-/tmp}/pixvue-package-test.XXXXXX")
trap 'rm -rf "$work"' EXIT INT TERM

fail() { echo "package test: $*" >&2; exit 1; }

if ! command -v cpack >/dev/null || ! command -v dpkg-deb >/dev/null; then
  echo "package test: no cpack or dpkg-deb here; the packages are not made"
  exit 77
fi
(cd "$build" && cpack -G DEB -B "$work/package") >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log"; fail "cpack -G DEB failed"; }

# check PACKAGE FILE...: the package's regular files are exactly FILE..., and what every
# package must hold is right.
check() {
  package=$1
  shift
  deb=$(find "$work/package" -maxdepth 1 -name "${package}_*.deb")
  [ -n "$deb" ] || fail "cpack made no ${package}_*.deb: $(ls "$work/package")"
  echo "package $(basename "$deb"):"
  dpkg-deb -c "$deb" | tee "$work/$package.contents" | sed 's/^/  /'
  awk '$1 !~ /^d/ {print $6}' "$work/$package.contents" | sort >"$work/$package.files"
  printf '%s\n' "$@" | sort >"$work/$package.want"
  diff "$work/$package.want" "$work/$package.files" || fail "$package holds other files than these"
  dpkg-deb -f "$deb" >"$work/$package.control"
  sed 's/^/  /' "$work/$package.control"
  [ "$(dpkg-deb -f "$deb" Package)" = "$package" ] || fail "$package: wrong Package field"
  dpkg-deb -f "$deb" Maintainer | grep -Eq '^[^<]+ <[^@ ]+@[^@ ]+>$' || fail "$package: no maintainer address"
  dpkg-deb -f "$deb" Maintainer | grep -q 'invalid' && fail "$package: the maintainer address is invalid"
  [ "$(dpkg-deb -f "$deb" Description | sed -n '2,$p' | wc -l)" -ge 3 ] || fail "$package: no long description"
  rm -rf "$work/x" && dpkg-deb -x "$deb" "$work/x"
  head -n 1 "$work/x/usr/share/doc/$package/copyright" |
    grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
    fail "$package: the copyright file is not in the machine-readable format"
  grep -q '^License: Pixvue$' "$work/x/usr/share/doc/$package/copyright" || fail "$package: no terms"
  gzip -dc "$work/x/usr/share/doc/$package/changelog.gz" | head -n 1 | grep -q "^pixvue ($version) " ||
    fail "$package: the changelog's latest entry is not $version"
  program=$work/x/usr/bin/$package
  if command -v readelf >/dev/null; then
    readelf -S "$program" | grep -q '\.symtab' && fail "$package: the program is not stripped"
    readelf -S "$program" | grep -q '\.comment' && fail "$package: the program keeps its .comment section"
  fi
  return 0
}

check pixvue-convert ./usr/bin/pixvue-convert ./usr/share/man/man1/pixvue-convert.1.gz \
  ./usr/share/doc/pixvue-convert/copyright ./usr/share/doc/pixvue-convert/changelog.gz \
  ./usr/share/lintian/overrides/pixvue-convert
"$work/x/usr/bin/pixvue-convert" --help | grep -q -- '--extract' || fail "the packaged pixvue-convert does not run"
if command -v readelf >/dev/null && readelf -d "$work/x/usr/bin/pixvue-convert" | grep -q NEEDED; then
  grep -q '^PIXVUE_CAN_LINK_STATIC:INTERNAL=1' "$build/CMakeCache.txt" &&
    fail "pixvue-convert is not linked statically"
fi
debs=$(find "$work/package" -maxdepth 1 -name 'pixvue-convert_*.deb')

if [ "$window" = ON ]; then
  # Its files as the window program installs them, and what Debian asks besides.
  check pixvue ./usr/bin/pixvue ./usr/share/applications/pixvue.desktop \
    ./usr/share/icons/hicolor/16x16/apps/pixvue.png ./usr/share/icons/hicolor/32x32/apps/pixvue.png \
    ./usr/share/icons/hicolor/48x48/apps/pixvue.png ./usr/share/icons/hicolor/256x256/apps/pixvue.png \
    ./usr/share/doc/pixvue/copyright ./usr/share/doc/pixvue/changelog.gz \
    ./usr/share/man/man1/pixvue.1.gz
  deb=$(find "$work/package" -maxdepth 1 -name 'pixvue_*.deb')
  dpkg-deb -f "$deb" Depends | grep -q 'libgtk-3-0' || fail "pixvue: no dependency on GTK 3 declared"
  debs="$debs $deb"
else
  [ -z "$(find "$work/package" -maxdepth 1 -name 'pixvue_*.deb')" ] ||
    fail "a pixvue package from a build without the window program"
  echo "package test: this build has no Linux window program; only pixvue-convert is packaged"
fi

if ! command -v lintian >/dev/null; then
  echo "package test: lintian is not installed; the packages are not checked by it"
  echo "package test: passed"
  exit 0
fi
# lintian refuses nothing as root but says so; that line is not about the packages.
# shellcheck disable=SC2086  # the package paths hold no spaces: they are under $work
lintian --pedantic -I $debs >"$work/lintian.log" 2>&1 || true
grep -v 'running with root privileges' "$work/lintian.log" >"$work/lintian.said" || true
if [ -s "$work/lintian.said" ]; then
  sed 's/^/  lintian: /' "$work/lintian.said"
else
  echo "  lintian: no tags"
fi
if grep -Eq '^[EW]: ' "$work/lintian.log"; then
  fail "lintian finds errors or warnings (above)"
fi
echo "package test: passed"
