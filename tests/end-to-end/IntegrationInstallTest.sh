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
- libexec/quindral/quindral-interface.so
- libexec/quindral/kit-wayland.so
- share/applications/quindral.desktop
- share/metainfo/org.quindral.Quindral.metainfo.xml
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
# The prefix need not be on PATH: the entry starts the program it tries.
for line in 'Name=Quindral' "Exec=$prefix/bin/quindral %F" "TryExec=$prefix/bin/quindral" \
  'Icon=quindral' 'Type=Application' 'Terminal=false' 'Categories=Utility;Archiving;Compression;'; do
  grep -qxF "$line" "$root/share/applications/quindral.desktop" || fail "the desktop entry lacks $line"
done
grep -q '^MimeType=' "$root/share/applications/quindral.desktop" \
  && fail "the desktop entry claims types, which makes it a default handler"

# Every size the hicolor theme names, the pixel art scaled by whole factors only: the
# large sizes repeat each pixel of the 32 (or 16) exactly.
for size in 16 22 24 32 48 64 128 256; do
  file "$root/share/icons/hicolor/${size}x${size}/apps/quindral.png" | grep -q "PNG image data, $size x $size" \
    || fail "the ${size}x${size} icon is not a $size x $size PNG"
done
icons=$root/share/icons/hicolor
for pair in "32 64" "32 128" "32 256" "16 48"; do
  set -- $pair
  factor=$(($2 / $1))
  convert "$icons/${1}x${1}/apps/quindral.png" -scale "$((factor * 100))%" "$work/scaled.png"
  [ "$(compare -metric AE "$work/scaled.png" "$icons/${2}x${2}/apps/quindral.png" null: 2>&1)" = 0 ] \
    || fail "the ${2}x${2} icon is not the ${1}x${1} one scaled by $factor"
done
for size in 22 24; do
  margin=$(((size - 16) / 2))
  convert "$icons/${size}x${size}/apps/quindral.png" -crop "16x16+$margin+$margin" +repage "$work/cropped.png"
  [ "$(compare -metric AE "$work/cropped.png" "$icons/16x16/apps/quindral.png" null: 2>&1)" = 0 ] \
    || fail "the ${size}x${size} icon is not the 16x16 one on a larger canvas"
done

appstreamcli validate --no-net "$root/share/metainfo/org.quindral.Quindral.metainfo.xml" >"$work/as.log" 2>&1 \
  || { cat "$work/as.log"; fail "the metainfo does not validate"; }
for shot in "$(dirname "$0")"/../../docs/screenshots/*.png; do
  grep -qF "/screenshots/${shot##*/}</image>" "$root/share/metainfo/org.quindral.Quindral.metainfo.xml" \
    || fail "the metainfo does not show ${shot##*/}"
done

# Each action runs the installed host with the installed program, never the build tree.
host="$prefix/libexec/quindral/quindral-addon-host"
for file in share/nemo/actions/quindral.nemo_action share/quindral/file-manager/Quindral \
  share/quindral/file-manager/quindral-thunar-uca.xml libexec/quindral/quindral-archive-selection; do
  grep -qF "$host" "$root/$file" || fail "$file does not run $host"
  grep -qF "$prefix/bin/quindral" "$root/$file" || fail "$file does not name $prefix/bin/quindral"
done
grep -qF "Exec=$prefix/libexec/quindral/quindral-archive-selection %" \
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
mandoc -T lint -W style "$root/share/man/man1/quindral.1" || fail "the manual page does not pass mandoc's lint"
grep -A3 '^\.SH SEE ALSO' "$root/share/man/man1/quindral.1" | grep -qF "$prefix/share/doc/quindral/install.md" \
  || fail "the manual page does not name the installation guide"

# Installed for real into a prefix on the data path, the entry is offered but is no
# type's default: neither for GIO nor for xdg-mime, for folders, unknown files or text.
live=$work/live
export XDG_DATA_DIRS="$live/share:/usr/share" XDG_DATA_HOME="$work/data-home" \
  XDG_CONFIG_HOME="$work/config-home" XDG_CONFIG_DIRS="$work/config-dirs"
unset XDG_CURRENT_DESKTOP DESKTOP_SESSION
if cmake --install "$build" --prefix "$live" >"$work/live.log" 2>&1; then
  update-desktop-database "$live/share/applications"
  for type in inode/directory application/octet-stream text/plain; do
    gio mime "$type" >"$work/gio.txt" 2>&1
    grep -qi quindral "$work/gio.txt" && { cat "$work/gio.txt"; fail "gio names Quindral for $type"; }
    default=$(xdg-mime query default "$type" 2>&1)
    case $default in *quindral*) fail "xdg-mime makes Quindral the default for $type";; esac
  done
  gio info "$live/share/applications/quindral.desktop" >/dev/null 2>&1 || fail "gio cannot read the entry"
else
  cat "$work/live.log"
  fail "cmake --install into $live failed"
fi

# A prefix that the actions could not name unquoted is refused, not written half-broken.
if DESTDIR="$work/odd" cmake --install "$build" --prefix "/opt/with space" >"$work/odd.log" 2>&1; then
  fail "a prefix with a blank was accepted"
elif ! grep -q "install paths may hold only" "$work/odd.log"; then
  fail "a prefix with a blank was refused without saying why"
fi

[ "$failures" -eq 0 ] && echo "installed every file"
exit $((failures > 0))
