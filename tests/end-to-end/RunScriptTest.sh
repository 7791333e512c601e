#!/usr/bin/env bash
# scripts/run on a machine with no display: it says where the archive went or why the job
# failed, ends with the job, and refuses to show a settings window nobody would see.
set -uo pipefail
build=${1:?usage: RunScriptTest.sh BUILD-DIR}
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
mkdir -p "$work/config" "$work/files"
mkdir -m 700 "$work/run"
run() {  # arguments...: scripts/run without a display, in a home of the test's own
  env -u DISPLAY -u WAYLAND_DISPLAY QUINDRAL_BUILD_DIR="$build" XDG_CONFIG_HOME="$work/config" \
    XDG_RUNTIME_DIR="$work/run" timeout 120 "$source_dir/scripts/run" "$@" \
    >"$work/out" 2>"$work/err"
}

echo one >"$work/files/a.txt"
echo two >"$work/files/b c.txt"
run "$work/files/a.txt" "$work/files/b c.txt"
status=$?
[ "$status" -eq 0 ] || { cat "$work/err"; fail "a job that made its archive gave status $status"; }
grep -qxF "Archive made: $work/files/Archive.zip" "$work/out" || fail "the archive's path was not said: $(cat "$work/out")"
[ -f "$work/files/Archive.zip" ] || fail "no archive was made"

run "$work/files/gone.txt"
status=$?
[ "$status" -eq 1 ] || fail "a failed job gave status $status"
grep -q '^Compression failed (.*gone.txt.zip): .*"gone.txt"' "$work/err" || fail "the failure's reason was not said: $(cat "$work/err")"

run
status=$?
[ "$status" -ne 0 ] || fail "without files and a display it did not refuse"
grep -q "invisible" "$work/err" || fail "it did not say why: $(cat "$work/err")"

[ "$failures" -eq 0 ] && echo "scripts/run reports its jobs"
exit $((failures > 0))
