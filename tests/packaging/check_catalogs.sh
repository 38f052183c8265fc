#!/usr/bin/env bash
# The catalogs against the sources: po/<domain>.pot holds exactly the
# strings the files in po/POTFILES mark today, and every language's .po
# translates each of them, with nothing fuzzy, untranslated or left over.
#
# Usage: check_catalogs.sh <source dir> <text domain>
set -uo pipefail
source=$1
domain=$2
cd "$source" || exit 1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

mapfile -t files < <(grep -v '^#' po/POTFILES | grep -v '^$')
xgettext --from-code=UTF-8 --language=C++ --keyword=_ --keyword=N_ --keyword=ngettext:1,2 \
  -o "$scratch/now.pot" "${files[@]}" || exit 1
# Files that mark strings but are not listed would be left out of the
# catalog without a word.
for f in $(grep -rlE '\b(_|N_|ngettext)\(' --include='*.cpp' base platform config shell speech update src); do
  grep -qx "$f" po/POTFILES || fail "$f marks strings but is not in po/POTFILES"
done

msgids() { msgcat --no-wrap --sort-output "$1" | sed -n 's/^msgid\(_plural\)\? //p' | sort -u; }
diff <(msgids po/$domain.pot) <(msgids "$scratch/now.pot") >"$scratch/pot.diff" ||
  fail "po/$domain.pot is not the sources' (cmake --build <build> --target pot):
$(cat "$scratch/pot.diff")"

while read -r language; do
  po=po/$language.po
  [ -f "$po" ] || { fail "po/LINGUAS names $language, which has no $po"; continue; }
  stats=$(LC_ALL=C msgfmt --check --statistics -o /dev/null "$po" 2>&1) || fail "$po: $stats"
  case $stats in *fuzzy* | *untranslated*) fail "$po: $stats" ;; esac
  msgcmp "$po" "$scratch/now.pot" 2>"$scratch/cmp" || fail "$po lacks strings: $(cat "$scratch/cmp")"
  grep -q '^#~' "$po" && fail "$po keeps strings the sources no longer have"
done < <(grep -v '^#' po/LINGUAS)

[ "$failures" -eq 0 ] || { echo "catalog checks: $failures failed"; exit 1; }
echo "catalog checks: 0 failed"
