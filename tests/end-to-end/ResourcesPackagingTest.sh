#!/usr/bin/env bash
# The program's resources survive what packaging does to an executable: strip in its usual
# forms, objcopy --strip-debug, dwz, and Debian's dh_dwz and dh_strip on a package tree. A
# small program built with debugging data shows dwz and dh_strip at work; the built
# program itself shows that it still reads its version from what is left.
set -uo pipefail
build=${1:?usage: ResourcesPackagingTest.sh BUILD-DIR RES-TOOL}
res_tool=${2:?usage: ResourcesPackagingTest.sh BUILD-DIR RES-TOOL}
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# Read whole before it is searched: grep -q leaving early would fail the pipeline.
has_resources() {  # file: the signature resource is listed
  local listing
  listing=$("$res_tool" list "$1" 2>/dev/null)
  grep -q '^MIMS 1 BEOS:APP_SIG 21$' <<<"$listing"
}
has_debug_info() {  # file
  local sections
  sections=$(readelf -S "$1")
  grep -q '\.debug_info' <<<"$sections"
}

# A program with debugging data for dwz to rewrite (two units, so there is something to
# share), carrying the program's resources.
printf 'int helper(int x) { return x * 2; }\n' >"$work/helper.c"
printf 'int helper(int);\nint main(void) { return helper(0); }\n' >"$work/main.c"
cc -g -O0 -o "$work/debug-program" "$work/main.c" "$work/helper.c" || { echo "FAIL: cannot build"; exit 1; }
"$res_tool" attach "$work/debug-program" "$source_dir/app/Quindral.rdef" || fail "cannot attach"
has_resources "$work/debug-program" || fail "no resources right after attaching"
has_debug_info "$work/debug-program" || fail "the test program has no debugging data"

treat() {  # name, file, command...: applies the command to a copy of file, named in $copy
  local name=$1 file=$2; shift 2
  copy="$work/$name"
  cp "$file" "$copy" || fail "cannot copy $file"
  "$@" "$copy" >"$work/$name.log" 2>&1 || { cat "$work/$name.log"; fail "$name: $* failed"; }
}

for subject in "$work/debug-program" "$build/quindral"; do
  base=$(basename "$subject")
  for treatment in "strip" "strip --strip-unneeded" "objcopy --strip-debug" \
    "strip --remove-section=.comment --remove-section=.note --strip-unneeded"; do
    name="$base-$(echo "$treatment" | tr -c 'a-z' '-')"
    treat "$name" "$subject" $treatment
    has_resources "$copy" || fail "$treatment on $base loses the resources"
    if [ "$base" = quindral ]; then
      [ "$(env -u DISPLAY "$copy" --version)" = "Quindral 1.0.1" ] \
        || fail "$treatment: the program no longer reads its version"
    fi
  done
done

treat dwz "$work/debug-program" dwz
has_resources "$copy" || fail "dwz loses the resources"

# Debian's helpers on a package tree, as a package build runs them.
package=$work/package
mkdir -p "$package/debian/quindral/usr/bin"
cat >"$package/debian/control" <<'CONTROL'
Source: quindral
Maintainer: Test <test@localhost>
Build-Depends: debhelper-compat (= 13)

Package: quindral
Architecture: any
Description: archiver test package
 A package tree for the resource test.
CONTROL
cat >"$package/debian/changelog" <<'CHANGELOG'
quindral (1.0.1-1) unstable; urgency=medium

  * Test.

 -- Test <test@localhost>  Fri, 25 Dec 2026 00:00:00 +0000
CHANGELOG
cp "$work/debug-program" "$package/debian/quindral/usr/bin/debug-program"
cp "$build/quindral" "$package/debian/quindral/usr/bin/quindral"
if (cd "$package" && dh_dwz && dh_strip) >"$work/dh.log" 2>&1; then
  for file in debug-program quindral; do
    stripped=$package/debian/quindral/usr/bin/$file
    has_debug_info "$stripped" && fail "dh_strip left debugging data in $file"
    has_resources "$stripped" || fail "dh_dwz and dh_strip lose the resources of $file"
  done
  [ "$(env -u DISPLAY "$package/debian/quindral/usr/bin/quindral" --version)" = "Quindral 1.0.1" ] \
    || fail "after dh_strip the program no longer reads its version"
else
  cat "$work/dh.log"
  fail "dh_dwz or dh_strip failed"
fi

# Only removing the section itself takes the resources away, and the program then says so.
treat removed "$build/quindral" objcopy --remove-section=.quindral.resources
has_resources "$copy" && fail "the resources outlived the removal of their section"
[ -x "$copy" ] || fail "no program to run at $copy"
message=$(env -u DISPLAY -u WAYLAND_DISPLAY -- "$copy" 2>&1 >/dev/null)
status=$?
[ "$status" -ne 0 ] || fail "a program without resources ended with status 0"
case $message in *"carries none of its resources"*) ;; *) fail "no word of the missing resources: $message";; esac

[ "$failures" -eq 0 ] && echo "the resources survive packaging"
exit $((failures > 0))
