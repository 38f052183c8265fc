#!/usr/bin/env bash
# Builds the Debian package the way `make package` does and checks its control
# fields and its contents, the hardening of the program in it, the separate
# debug-symbols package, and what lintian says of both.
#
# Usage: check_deb.sh <cpack> <build dir> [release|development]
# A development build (Debug, or with sanitizers; a package nobody ships)
# is not asked for the compiler's hardening: such builds go without
# fortified functions, Debug ones without the optimiser, and the sanitizer
# runtimes link objects of their own. The linker's hardening still applies.
# Exits 77 (skipped) when lintian, gdb or hardening-check is missing but every
# other check passed.
set -uo pipefail
# Under pipefail, `echo "$big" | grep -q` fails whenever grep stops reading
# before echo has written everything; text is handed to grep -q as a
# here-string instead.

cpack=$1
build=$2
development=
[ "${3:-release}" = development ] && development=1
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
. "$(dirname "$0")/checks.sh"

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
ddebs=("$out"/*.ddeb)
if [ "${#ddebs[@]}" -ne 1 ] || [ ! -f "${ddebs[0]}" ]; then
  echo "FAIL: expected one .ddeb, found: ${ddebs[*]}"
  exit 1
fi
ddeb=${ddebs[0]}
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
expect_file -rw-r--r-- ./usr/share/man/man1/orvane-qaltis.1.gz
expect_file -rw-r--r-- ./usr/share/locale/fa/LC_MESSAGES/orvane-qaltis.mo
for size in 16 24 32 48 64 128 256 512; do
  expect_file -rw-r--r-- ./usr/share/icons/hicolor/${size}x${size}/apps/$app_id.png
done
outside=$(echo "$contents" | awk '{ print $6 }' | grep -v -e '^\./$' -e '^\./usr/' || true)
[ -z "$outside" ] || fail "files outside /usr: $outside"
owners=$(echo "$contents" | awk '$2 != "root/root" { print $6 }')
[ -z "$owners" ] || fail "files not owned by root: $owners"

root=$out/root
mkdir -p "$root"
dpkg-deb --extract "$deb" "$root"
bin=$root/usr/bin/orvane-qaltis

# --- The program: hardened and stripped --------------------------------------

dynamic=$(readelf --dynamic "$bin")
headers=$(readelf --wide --program-headers "$bin")
sections=$(readelf --wide --sections "$bin")
symbols=$(readelf --wide --dyn-syms "$bin")
[ "$(readelf --file-header "$bin" | awk '$1 == "Type:" { print $2 }')" = DYN ] ||
  fail "the program is not position-independent: $(readelf --file-header "$bin" | grep Type:)"
grep -q 'FLAGS_1).*PIE' <<<"$dynamic" || fail "the program is not marked PIE"
grep -qE '\(FLAGS\).*BIND_NOW|FLAGS_1\).* NOW' <<<"$dynamic" ||
  fail "the program binds lazily (no -z now)"
grep -q GNU_RELRO <<<"$headers" || fail "the program has no read-only relocations (no -z relro)"
echo "$headers" | awk '$1 == "GNU_STACK" && $7 ~ /E/ { found = 1 } END { exit !found }' &&
  fail "the program's stack is executable"
if [ -z "$development" ]; then
  grep -q ' __stack_chk_fail' <<<"$symbols" || fail "the program has no stack protector"
  chk=$(echo "$symbols" | grep -oE ' __[a-z]+_chk(@| |$)' | tr -d '@ ' | sort -u | tr '\n' ' ')
  [ -n "$chk" ] || fail "the program calls no fortified functions (__*_chk)"
  echo "fortified functions: $chk"
fi
for section in .symtab .debug_info .debug_line .comment; do
  grep -qF " $section " <<<"$sections" && fail "the packaged program still has $section"
done
grep -qF ' .gnu_debuglink ' <<<"$sections" || fail "the packaged program has no .gnu_debuglink"
build_id=$(readelf --notes "$bin" | sed -n 's/.*Build ID: \([0-9a-f]*\).*/\1/p')
[ -n "$build_id" ] || fail "the packaged program has no build ID"

# --- The debug symbols -------------------------------------------------------

dbgroot=$out/dbgsym
mkdir -p "$dbgroot"
dpkg-deb --raw-extract "$ddeb" "$dbgroot"
dfield() { dpkg-deb --field "$ddeb" "$1"; }
[ "$(dfield Package)" = orvane-qaltis-dbgsym ] || fail "debug package is '$(dfield Package)'"
[ "$(dfield Depends)" = "orvane-qaltis (= 1.0.0)" ] || fail "debug package depends on '$(dfield Depends)'"
[ "$(dfield Build-Ids)" = "$build_id" ] ||
  fail "debug package lists build IDs '$(dfield Build-Ids)', the program has '$build_id'"
debug_rel=usr/lib/debug/.build-id/${build_id:0:2}/${build_id:2}.debug
debug_file=$dbgroot/$debug_rel
ddeb_contents=$(dpkg-deb --contents "$ddeb")
echo "$ddeb_contents"
echo "$ddeb_contents" | awk -v p="./$debug_rel" '$1 == "-rw-r--r--" && $6 == p { found = 1 } END { exit !found }' ||
  fail "debug package lacks ./$debug_rel with mode -rw-r--r--"
if [ -f "$debug_file" ]; then
  # readelf complains that a debug file has no program interpreter; it needs none.
  grep -qF ' .debug_info ' <<<"$(readelf --wide --sections "$debug_file" 2>/dev/null)" ||
    fail "the .debug file holds no debug information"
  [ "$(readelf --notes "$debug_file" 2>/dev/null | sed -n 's/.*Build ID: \([0-9a-f]*\).*/\1/p')" = "$build_id" ] ||
    fail "the .debug file's build ID is not the program's"
  if [ -z "$development" ]; then
    # The compiler records its options in each compilation unit: every one of
    # ours was optimised (fortification needs it) and built with the stack
    # protector, stack-clash protection and, on x86, control-flow protection.
    wanted="-O2 -fstack-protector-strong -fstack-clash-protection"
    case "$(dpkg --print-architecture)" in amd64 | i386) wanted="$wanted -fcf-protection" ;; esac
    producers=$(readelf --debug-dump=info --dwarf-depth=1 "$debug_file" 2>/dev/null |
      sed -n 's/.*DW_AT_producer.*: \(GNU C.*\)$/\1/p')
    [ "$(echo "$producers" | grep -c .)" -gt 10 ] ||
      fail "the .debug file names too few compilation units: $producers"
    for flag in $wanted; do
      unhardened=$(echo "$producers" | grep -v -e " $flag " -e " $flag=" -e " $flag\$" || true)
      [ -z "$unhardened" ] || fail "compilation units built without $flag: $unhardened"
    done
  fi
  # The debug link is the file's name, padding to four bytes, then the
  # CRC-32 of the debug file, which a debugger checks before using it.
  python3 - "$bin" "$debug_file" <<'PY' || fail "the program's .gnu_debuglink does not match the .debug file"
import os, subprocess, sys, tempfile, zlib
binary, debug = sys.argv[1:3]
with tempfile.TemporaryDirectory() as tmp:
    section = os.path.join(tmp, "link")
    subprocess.run(["objcopy", "--dump-section", ".gnu_debuglink=" + section, binary,
                    os.path.join(tmp, "copy")], check=True)
    data = open(section, "rb").read()
name = data.split(b"\0", 1)[0].decode()
crc = int.from_bytes(data[-4:], "little")
with open(debug, "rb") as f:
    actual = zlib.crc32(f.read())
print("debug link: %s, CRC %08x, file CRC %08x" % (name, crc, actual))
sys.exit(0 if name == os.path.basename(debug) and crc == actual else 1)
PY
fi
# dpkg --verify reads md5sums: one line for each file, by its path from the
# package root, each sum right.
listed=$(awk '{ print $2 }' "$dbgroot/DEBIAN/md5sums" | sort)
shipped=$(echo "$ddeb_contents" | awk '$1 ~ /^-/ { sub(/^\.\//, "", $6); print $6 }' | sort)
[ "$listed" = "$shipped" ] ||
  fail "debug package md5sums list '$listed', the package holds '$shipped'"
(cd "$dbgroot" && md5sum --check --quiet DEBIAN/md5sums) ||
  fail "debug package md5sums do not match its files: $(cat "$dbgroot/DEBIAN/md5sums")"
[ "$(readlink "$dbgroot/usr/share/doc/orvane-qaltis-dbgsym")" = orvane-qaltis ] ||
  fail "debug package's documentation is not a link to the main package's"
other=$(echo "$ddeb_contents" | awk '$1 !~ /^d/ { print $6 }' |
  grep -vx -e "./$debug_rel" -e ./usr/share/doc/orvane-qaltis-dbgsym || true)
[ -z "$other" ] || fail "debug package holds more than the debug file: $other"

if command -v hardening-check >/dev/null; then
  # Debian's own verdict on the same points. Control-flow protection is not
  # asked of it: the program is built with it, but Debian 12's C start-up
  # files (Scrt1.o, crti.o, crtn.o) lack the property, so no program linked
  # on Debian 12 carries the IBT and SHSTK note that it looks for.
  skip=--nocfprotection
  [ -z "$development" ] || skip="$skip --nofortify --nostackprotector"
  hardening-check $skip "$bin" || fail "hardening-check failed"
else
  echo "hardening-check not found (package devscripts)"
  missing_tool=1
fi
if command -v gdb >/dev/null; then
  # What a user gets with both packages installed: the debugger finds the
  # debug file by build ID alone and knows the program's source lines.
  where=$(gdb --nx --batch -ex "set debug-file-directory $dbgroot/usr/lib/debug" \
    -ex "file $bin" -ex "info line main" 2>&1)
  echo "gdb: $where"
  grep -q 'Line [0-9]* of ".*src/main.cpp"' <<<"$where" ||
    fail "gdb finds no source line for main through the debug package: $where"
else
  echo "gdb not found (package gdb)"
  missing_tool=1
fi

# --- The manual page ---------------------------------------------------------

manpage=$root/usr/share/man/man1/orvane-qaltis.1.gz
if gzip -t "$manpage" 2>/dev/null; then
  # As lintian runs it: any warning from the formatter is a fault in the page.
  warnings=$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$manpage" 2>&1 >/dev/null)
  [ -z "$warnings" ] || fail "man reports: $warnings"
  text=$(LC_ALL=C MANWIDTH=200 man -l "$manpage" 2>/dev/null | sed 's/.\x08//g')
  for want in NAME SYNOPSIS DESCRIPTION KEYS FILES ENVIRONMENT 'EXIT STATUS' \
              'orvane-qaltis - ' '$XDG_DATA_HOME/orvane-qaltis/' '$XDG_CACHE_HOME/orvane-qaltis/' \
              DISPLAY "$app_id" 'Ctrl+Shift+R' 'Alt+Left' '1.0.0'; do
    grep -qF -- "$want" <<<"$text" || fail "manual page lacks '$want'"
  done
else
  fail "manual page is not gzip-compressed"
fi

# --- lintian -----------------------------------------------------------------

if command -v lintian >/dev/null; then
  # Every tag, down to info and pedantic, except what is listed here:
  # - the debug package's documentation is a link to the main package's, as
  #   in Debian's own debug packages; lintian can check that the two come
  #   from one source only when it is shown the source package, and a cpack
  #   build has none.
  allowed='^I: orvane-qaltis-dbgsym: cannot-check-whether-usr-share-doc-symlink-points-to-foreign-package$'
  [ -z "$development" ] || allowed="$allowed|^I: orvane-qaltis: hardening-no-fortify-functions "
  report=$(lintian --no-cfg --display-level '>=pedantic' --display-experimental \
    --show-overrides "$deb" "$ddeb" 2>/dev/null)
  echo "lintian:"
  echo "$report"
  unexpected=$(echo "$report" | grep -Ev -e "$allowed" -e '^$' || true)
  [ -z "$unexpected" ] || fail "lintian reports: $unexpected"
else
  echo "lintian not found (package lintian)"
  missing_tool=1
fi

finish "package checks"
