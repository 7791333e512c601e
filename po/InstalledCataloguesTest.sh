#!/usr/bin/env bash
# InstalledCataloguesTest.sh BUILD-DIR PO-DIR: `cmake --install` into a temporary folder
# puts one catalogue per language under share/locale/LANG/LC_MESSAGES, each holding what
# its .po file says (read back with msgunfmt); the installed program, wherever its
# prefix ended up, speaks the language; the desktop entry and the metainfo carry it.
set -uo pipefail
build=${1:?usage: InstalledCataloguesTest.sh BUILD-DIR PO-DIR}
podir=${2:?usage: InstalledCataloguesTest.sh BUILD-DIR PO-DIR}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

if ! DESTDIR="$work/stage" cmake --install "$build" --prefix /opt/quindral-i18n >"$work/log" 2>&1; then
  cat "$work/log"
  echo "FAIL: cmake --install failed"
  exit 1
fi
# Moved after the install: the program must find its catalogues from where it lies.
mv "$work/stage/opt/quindral-i18n" "$work/moved"
root=$work/moved

# The messages alone, sorted, without comments: what a catalogue says.
english=$(LC_ALL=C "$root/bin/quindral" --help)

messages() { msgcat --sort-output --no-wrap --no-location - | grep -v '^#'; }

while read -r lang; do
  case $lang in ''|'#'*) continue ;; esac
  mo=$root/share/locale/$lang/LC_MESSAGES/quindral.mo
  if [ ! -f "$mo" ]; then fail "$lang: $mo is not installed"; continue; fi
  msgunfmt "$mo" | messages >"$work/$lang.installed"
  msgattrib --no-obsolete --no-fuzzy "$podir/$lang.po" | messages >"$work/$lang.wanted"
  diff -u "$work/$lang.wanted" "$work/$lang.installed" >"$work/$lang.diff" \
    || { cat "$work/$lang.diff"; fail "$lang: the installed catalogue differs from $lang.po"; }

  # The usage as the catalogue has it, looked up by gettext(1) from the English one.
  usage=$(LC_ALL=C.UTF-8 LANGUAGE=$lang "$root/bin/quindral" --help)
  wanted=$(LC_ALL=C.UTF-8 LANGUAGE=$lang TEXTDOMAINDIR=$root/share/locale \
    gettext -d quindral "$english"$'\n')
  [ "$usage" != "$english" ] && [ "$usage" = "$wanted" ] \
    || fail "$lang: the installed program's --help is not in its language: $usage"

  grep -q "^Name\[$lang\]=" "$root/share/applications/quindral.desktop" \
    || fail "$lang: the desktop entry has no Name[$lang]"
  grep -q "^Comment\[$lang\]=" "$root/share/applications/quindral.desktop" \
    || fail "$lang: the desktop entry has no Comment[$lang]"
  grep -q "<summary xml:lang=\"$lang\">" "$root/share/metainfo/org.quindral.Quindral.metainfo.xml" \
    || fail "$lang: the metainfo has no summary in $lang"
done <"$podir/LINGUAS"

[ "$failures" -eq 0 ] && echo "all installed catalogues are right"
exit $((failures > 0))
