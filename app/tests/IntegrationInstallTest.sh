#!/usr/bin/env bash
# `cmake --install` into a temporary DESTDIR puts every file where the desktop looks for
# it, names the programs by their installed paths, and keeps the program's resources.
set -uo pipefail
build=${1:?usage: IntegrationInstallTest.sh BUILD-DIR RES-TOOL}
res_tool=${2:?usage: IntegrationInstallTest.sh BUILD-DIR RES-TOOL}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

prefix=/opt/quindral-test
if ! DESTDIR="$work/stage" cmake --install "$build" --prefix "$prefix" >"$work/log" 2>&1; then
  cat "$work/log"
  echo "FAIL: cmake --install failed"
  exit 1
fi
root=$work/stage$prefix

while read -r mode path; do
  [ -e "$root/$path" ] || { fail "$path is not installed"; continue; }
  if [ "$mode" = x ] && [ ! -x "$root/$path" ]; then fail "$path is not executable"; fi
done <<'LIST'
x bin/quindral
x libexec/quindral/quindral-addon-host
x libexec/quindral/quindral-archive-selection
- libexec/quindral/kit-accessibility.so
- share/applications/quindral.desktop
- share/icons/hicolor/16x16/apps/quindral.png
- share/icons/hicolor/32x32/apps/quindral.png
- share/icons/hicolor/64x64/apps/quindral.png
- share/icons/hicolor/128x128/apps/quindral.png
- share/nemo/actions/quindral.nemo_action
- share/kio/servicemenus/quindral.desktop
x share/quindral/file-manager/Quindral
- share/quindral/file-manager/quindral-thunar-uca.xml
- share/man/man1/quindral.1
- share/doc/quindral/quindral.rules.example
- share/doc/quindral/install.md
LIST

# The program is installed as built: its resources follow the ELF data.
cmp -s "$build/quindral" "$root/bin/quindral" || fail "bin/quindral differs from the built program"
"$res_tool" list "$root/bin/quindral" | grep -q '^MIMS 1 BEOS:APP_SIG 21$' \
  || fail "bin/quindral carries no signature resource"

desktop-file-validate "$root/share/applications/quindral.desktop" || fail "the desktop entry does not validate"
for line in 'Name=Quindral' 'Exec=quindral %F' 'Icon=quindral' 'Type=Application' 'Terminal=false' \
  'Categories=Utility;Archiving;Compression;' 'MimeType=application/octet-stream;inode/directory;'; do
  grep -qxF "$line" "$root/share/applications/quindral.desktop" || fail "the desktop entry lacks $line"
done

for size in 16 32 64 128; do
  file "$root/share/icons/hicolor/${size}x${size}/apps/quindral.png" | grep -q "PNG image data, $size x $size" \
    || fail "the ${size}x${size} icon is not a $size x $size PNG"
done

# Each action runs the installed host with the installed program, never the build tree.
host="$prefix/libexec/quindral/quindral-addon-host"
for file in share/nemo/actions/quindral.nemo_action share/quindral/file-manager/Quindral \
  share/quindral/file-manager/quindral-thunar-uca.xml libexec/quindral/quindral-archive-selection; do
  grep -qF "$host" "$root/$file" || fail "$file does not run $host"
  grep -qF "$prefix/bin/quindral" "$root/$file" || fail "$file does not name $prefix/bin/quindral"
done
grep -qxF "Exec=$prefix/libexec/quindral/quindral-archive-selection %F" \
  "$root/share/kio/servicemenus/quindral.desktop" || fail "the Dolphin action does not run the selection helper"
if grep -rqF "$build" "$root/share" "$root/libexec/quindral/quindral-archive-selection"; then
  fail "an installed file names the build tree"
fi
for script in share/quindral/file-manager/Quindral libexec/quindral/quindral-archive-selection; do
  sh -n "$root/$script" || fail "$script is not valid sh"
done
xmllint --noout "$root/share/quindral/file-manager/quindral-thunar-uca.xml" || fail "the Thunar action is not XML"
warnings=$(groff -man -ww -z "$root/share/man/man1/quindral.1" 2>&1)
[ -z "$warnings" ] || fail "the manual page has warnings: $warnings"

# A prefix that the actions could not name unquoted is refused, not written half-broken.
if DESTDIR="$work/odd" cmake --install "$build" --prefix "/opt/with space" >"$work/odd.log" 2>&1; then
  fail "a prefix with a blank was accepted"
elif ! grep -q "install paths may hold only" "$work/odd.log"; then
  fail "a prefix with a blank was refused without saying why"
fi

[ "$failures" -eq 0 ] && echo "installed every file"
exit $((failures > 0))
