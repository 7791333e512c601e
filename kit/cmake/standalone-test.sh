#!/usr/bin/env bash
# The kit on its own: configures `cmake -S kit` in a temporary build tree, builds its
# libraries, its resource tool and a representative set of its tests (one or more for
# each layer, none that needs a display server), and runs them. Unoptimised, to stay
# affordable beside the other tests. With PROGRAM, first checks that no text file of the
# kit names that program.
# usage: standalone-test.sh KIT-SOURCE-DIR CMAKE GENERATOR [PROGRAM]
set -euo pipefail
usage="usage: standalone-test.sh KIT-SOURCE-DIR CMAKE GENERATOR [PROGRAM]"
source_dir=${1:?$usage}
cmake=${2:?$usage}
generator=${3:?$usage}
program=${4:-}

if [ -n "$program" ]; then
  if named=$(grep -rIil -- "$program" "$source_dir"); then
    echo "FAIL: these files of the kit name $program:"
    echo "$named"
    exit 1
  fi
fi

build=$(mktemp -d)
trap 'rm -rf "$build"' EXIT

launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
"$cmake" -S "$source_dir" -B "$build" -G "$generator" -DCMAKE_BUILD_TYPE=Debug \
  "${launcher[@]}" >"$build/configure.log" 2>&1 || { cat "$build/configure.log"; exit 1; }

tests=(SupportTest AppIdentityTest ThreadTest EntryTest UriListTest MessageTest LooperTest
  DisplayUnitTest HeadlessDisplayTest ViewTest ResourcesTest)
# A name the kit no longer has fails the build here.
"$cmake" --build "$build" -j 2 --target kit_interface kit_res "${tests[@]}"

pattern="^($(IFS='|'; echo "${tests[*]}")|LayeringCheckTest|KitLayeringTest)\$"
ctest --test-dir "$build" --output-on-failure -j 2 -R "$pattern"
