#!/usr/bin/env bash
# Installs the build into a scratch DESTDIR under a prefix other than /usr and
# checks what lands there, that the desktop entry, the icons and the metainfo
# agree with each other and with the program, and that the validators accept
# the desktop entry and the metainfo.
#
# Usage: check_install.sh <cmake> <build dir> <source dir>
# Exits 77 (skipped) when a validator is missing but every other check passed.
set -uo pipefail

cmake=$1
build=$2
source=$3
app_id=io.orvane.desktop.qaltis
prefix=/opt/orvane-install-check

stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
root=$stage$prefix
. "$(dirname "$0")/checks.sh"

if ! DESTDIR=$stage "$cmake" --install "$build" --prefix "$prefix" >"$stage/install.log" 2>&1; then
  cat "$stage/install.log"
  echo "FAIL: cmake --install failed"
  exit 1
fi

# Everything stays under the prefix.
stray=$(cd "$stage" && find . -path ".${prefix}" -prune -o -type f -print | grep -v '^./install.log$')
[ -z "$stray" ] || fail "files installed outside the prefix: $stray"

bin=$root/bin/orvane-qaltis
desktop=$root/share/applications/$app_id.desktop
metainfo=$root/share/metainfo/$app_id.metainfo.xml
[ -x "$bin" ] || fail "no executable $bin"
[ -f "$desktop" ] || fail "no desktop entry"
[ -f "$metainfo" ] || fail "no metainfo"
[ -f "$root/share/doc/orvane-qaltis/copyright" ] || fail "no copyright file"
gzip -t "$root/share/doc/orvane-qaltis/changelog.gz" 2>/dev/null || fail "no gzipped changelog"
gzip -t "$root/share/man/man1/orvane-qaltis.1.gz" 2>/dev/null || fail "no gzipped manual page"
# Each catalog compiled, under the text domain the program binds.
for po in "$source"/po/*.po; do
  language=$(basename "$po" .po)
  mo=$root/share/locale/$language/LC_MESSAGES/orvane-qaltis.mo
  [ -f "$mo" ] || fail "no $language catalog"
done

png_size() {  # prints "<width>x<height>" from a PNG's IHDR
  local w h
  w=$(od -An -tu4 --endian=big -j16 -N4 "$1" | tr -d ' ')
  h=$(od -An -tu4 --endian=big -j20 -N4 "$1" | tr -d ' ')
  echo "${w}x${h}"
}
for size in 16 24 32 48 64 128 256 512; do
  icon=$root/share/icons/hicolor/${size}x${size}/apps/$app_id.png
  if [ ! -f "$icon" ]; then
    fail "no ${size}px theme icon"
  elif [ "$(head -c8 "$icon" | od -An -tx1 | tr -d ' ')" != 89504e470d0a1a0a ]; then
    fail "${size}px theme icon is not a PNG"
  elif [ "$(png_size "$icon")" != "${size}x${size}" ]; then
    fail "${size}px theme icon is $(png_size "$icon")"
  fi
done

entry() { sed -n "s/^$1=//p" "$desktop"; }
if [ -f "$desktop" ]; then
  [ "$(entry Exec)" = orvane-qaltis ] || fail "Exec is '$(entry Exec)'"
  [ "$(entry Icon)" = "$app_id" ] || fail "Icon is '$(entry Icon)'"
  [ "$(entry Terminal)" = false ] || fail "Terminal is '$(entry Terminal)'"
  [ "$(entry StartupWMClass)" = Orvane-qaltis ] || fail "StartupWMClass is '$(entry StartupWMClass)'"
  [ -n "$(entry Name)" ] || fail "no Name"
  [ -n "$(entry 'Comment\[fa\]')" ] || fail "no Persian comment"
fi
if [ -f "$metainfo" ]; then
  grep -q "<id>$app_id</id>" "$metainfo" || fail "metainfo id is not $app_id"
  grep -q "<launchable type=\"desktop-id\">$app_id.desktop</launchable>" "$metainfo" ||
    fail "metainfo does not launch $app_id.desktop"
  grep -q '<release version="1.0.0"' "$metainfo" || fail "metainfo has no 1.0.0 release"
  grep -q '@[A-Z_]*@' "$metainfo" && fail "metainfo has unreplaced placeholders"
  # The same names as the desktop entry, in every language it gives one.
  [ "$(sed -n 's:^  <name>\(.*\)</name>$:\1:p' "$metainfo")" = "$(entry Name)" ] ||
    fail "metainfo name is not the desktop entry's '$(entry Name)'"
  for key in $(sed -n 's/^Name\[\([a-z_A-Z@]*\)\]=.*/\1/p' "$desktop"); do
    [ "$(sed -n "s:^  <name xml\:lang=\"$key\">\(.*\)</name>\$:\1:p" "$metainfo")" = \
      "$(entry "Name\\[$key\\]")" ] || fail "metainfo has no $key name matching the desktop entry's"
  done
  grep -q '<summary xml:lang="fa">' "$metainfo" || fail "metainfo has no Persian summary"
fi

if command -v desktop-file-validate >/dev/null; then
  # It exits 0 on hints and warnings, which are worth fixing as well, so any
  # output at all counts as a failure.
  out=$(desktop-file-validate "$desktop" 2>&1)
  [ $? -eq 0 ] && [ -z "$out" ] || fail "desktop-file-validate: $out"
else
  echo "desktop-file-validate not found (package desktop-file-utils)"
  missing_tool=1
fi
if command -v appstreamcli >/dev/null; then
  out=$(appstreamcli validate --no-net --explain "$metainfo" 2>&1) || fail "appstreamcli validate: $out"
else
  echo "appstreamcli not found (package appstream)"
  missing_tool=1
fi

finish "install checks"
