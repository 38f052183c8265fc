#!/usr/bin/env bash
# Builds the Debian package the way `make package` does and checks its control
# fields and its contents.
#
# Usage: check_deb.sh <cpack> <build dir>
set -uo pipefail

cpack=$1
build=$2
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

if ! "$cpack" --config "$build/CPackConfig.cmake" -B "$out" >"$out/cpack.log" 2>&1; then
  cat "$out/cpack.log"
  echo "FAIL: cpack failed"
  exit 1
fi
debs=("$out"/*.deb)
if [ "${#debs[@]}" -ne 1 ] || [ ! -f "${debs[0]}" ]; then
  echo "FAIL: expected one .deb, found: ${debs[*]}"
  exit 1
fi
deb=${debs[0]}
dpkg-deb --info "$deb"

field() { dpkg-deb --field "$deb" "$1"; }
# Splits a relation field into bare package names, one a line.
names() { tr ',|' '\n\n' | sed 's/(.*)//; s/:.*//; s/[[:space:]]//g' | grep -v '^$'; }

[ "$(field Package)" = orvane-qaltis ] || fail "Package is '$(field Package)'"
[ "$(field Version)" = 1.0.0 ] || fail "Version is '$(field Version)'"
[ "$(field Architecture)" = "$(dpkg --print-architecture)" ] ||
  fail "Architecture is '$(field Architecture)'"
case "$(field Maintainer)" in
  Orvane\ \<*@orvane.example\>) ;;
  *) fail "Maintainer is '$(field Maintainer)'" ;;
esac
[ -n "$(field Description)" ] || fail "no Description"
for dep in libwebkit2gtk-4.1-0 libgtk-3-0 xdg-utils; do
  field Depends | names | grep -qx "$dep" || fail "Depends lacks $dep: $(field Depends)"
done
field Recommends | names | grep -qx speech-dispatcher ||
  fail "Recommends lacks speech-dispatcher: '$(field Recommends)'"

contents=$(dpkg-deb --contents "$deb")
echo "$contents"
app_id=io.orvane.desktop.qaltis
expect_file() {  # <mode> <path>
  echo "$contents" | awk -v m="$1" -v p="$2" '$1 == m && $6 == p { found = 1 } END { exit !found }' ||
    fail "package lacks $2 with mode $1"
}
expect_file -rwxr-xr-x ./usr/bin/orvane-qaltis
expect_file -rw-r--r-- ./usr/share/applications/$app_id.desktop
expect_file -rw-r--r-- ./usr/share/metainfo/$app_id.metainfo.xml
expect_file -rw-r--r-- ./usr/share/doc/orvane-qaltis/copyright
expect_file -rw-r--r-- ./usr/share/doc/orvane-qaltis/changelog.gz
for size in 32 128 256 512; do
  expect_file -rw-r--r-- ./usr/share/icons/hicolor/${size}x${size}/apps/$app_id.png
done
outside=$(echo "$contents" | awk '{ print $6 }' | grep -v -e '^\./$' -e '^\./usr/' || true)
[ -z "$outside" ] || fail "files outside /usr: $outside"
owners=$(echo "$contents" | awk '$2 != "root/root" { print $6 }')
[ -z "$owners" ] || fail "files not owned by root: $owners"

if [ "$failures" -ne 0 ]; then
  echo "package checks: $failures failed"
  exit 1
fi
echo "package checks: 0 failed"
