#!/usr/bin/env bash
# CheckCatalogues.sh POT PODIR LOCALEDIR: the template in PODIR is the one made from
# the sources (POT), and each language in PODIR/LINGUAS is complete against it, with no
# fuzzy entry, and compiled into LOCALEDIR.
set -euo pipefail
pot=$1 podir=$2 localedir=$3
status=0
if ! diff -u "$podir/quindral.pot" "$pot"; then
  echo "po/quindral.pot is out of date: build the quindral-pot-update target" >&2
  status=1
fi
while read -r lang; do
  case $lang in ''|'#'*) continue ;; esac
  po=$podir/$lang.po
  if ! msgcmp --use-untranslated "$po" "$pot"; then
    echo "$lang.po lacks texts of the template" >&2
    status=1
  fi
  stats=$(LC_ALL=C msgfmt --check --statistics -o /dev/null "$po" 2>&1)
  if [[ $stats == *fuzzy* || $stats == *untranslated* ]]; then
    echo "$lang.po is not complete: $stats" >&2
    status=1
  fi
  if [ ! -s "$localedir/$lang/LC_MESSAGES/quindral.mo" ]; then
    echo "$lang is not compiled into $localedir" >&2
    status=1
  fi
done < "$podir/LINGUAS"
exit $status
