#!/usr/bin/env bash
# new_effect_build_test.sh SOURCE WORK: in a copy of the tree, a new effect
# from ./run.sh --new, with no other edit, builds, passes its own test, runs
# headless, and appears in mode13-list, the gallery's recordings,
# mode13-explain and the benchmarks; where emscripten is installed, also as a
# page of the site and on its index (otherwise that part is skipped with a
# message). Only the targets needed are built.
set -euo pipefail
source=$1 work=$2
name=freshfx
rm -rf "$work"
mkdir -p "$work"
"$source/tests/support/tree_copy.sh" "$source" "$work/tree"
cd "$work/tree"
./run.sh --new "$name" >/dev/null
failed=0
fail() { echo "FAILED: $*"; failed=1; }

source "$source/tests/support/effect_checks.sh"
jobs=${MODE13_TEST_JOBS:-8}
build_copy "$name" "${name}_test"
grep -E "warning:" "$work/build.log" | grep -F "$name" && fail "the new effect builds with warnings"
bin=build/bin data=build/data

"$bin/${name}_test" >"$work/test.log" 2>&1 || { tail -n 40 "$work/test.log"; fail "${name}_test"; }
"$bin/$name" --headless --frames 30 --data "$data" --screenshot "$work/$name.png" >/dev/null 2>&1 ||
    fail "$name --headless --frames 30"
[ -s "$work/$name.png" ] || fail "$name left no screenshot"
[ "$("$bin/mode13-list" --names | tail -n 1)" = "$name" ] || fail "$name is not last in mode13-list"
listed_everywhere "$name" "${name}StartUp"
in_the_gallery "$name"
for picture in sine brightness; do
    [ -s "$work/explain/$name/$picture.png" ] || fail "mode13-explain drew no $picture.png"
done
benchmarks=$("$bin/mode13-bench" --benchmark_list_tests)
for benchmark in "frame/$name" "work/${name}_frame"; do
    grep -q "^$benchmark/" <<<"$benchmarks" || fail "the benchmarks have no $benchmark"
done

# The browser: the new program's page alone, and the index around it.
if ! command -v emcmake >/dev/null; then
    echo "the site's index not checked: no emscripten here (scripts/setup.sh's TEST_PACKAGES)"
elif [ ! -d "$source/tests/web/node_modules" ]; then
    echo "the site's index not checked: no tests/web/node_modules (npm ci there) for the pages' libraries"
else
    ln -s "$source/tests/web/node_modules" tests/web/node_modules
    export NODE_PATH=/usr/share/nodejs
    emcmake cmake -S . -B build-web -DCMAKE_BUILD_TYPE=Release -DMODE13_DATA_DIR="$PWD/$data" \
        >"$work/web-configure.log" 2>&1 || { cat "$work/web-configure.log"; exit 1; }
    cmake --build build-web -j "$jobs" --target "$name" >"$work/web-build.log" 2>&1 ||
        { tail -n 60 "$work/web-build.log"; exit 1; }
    python3 scripts/web_pages.py build-web/site "$bin/mode13-list" . >"$work/pages.log" 2>&1 ||
        { cat "$work/pages.log"; exit 1; }
    grep -q "href=\"$name.html\"" build-web/site/index.html || fail "the site's index has no tile for $name"
    [ -s "build-web/site/$name.html" ] && [ -s "build-web/site/$name.wasm" ] || fail "no page for $name"
    [ -s "build-web/site/effects/$name.html" ] || fail "no how-it-works page for $name"
fi
[ $failed = 0 ] && echo "$name: written, built, tested, listed, in the gallery, explained and benchmarked"
exit $failed
