#!/usr/bin/env bash
# effect_copy_test.sh SOURCE WORK: an effect is its folder. In a copy of the
# tree, scanfield's folder copied as testfx and seraph's as testfy, every name
# inside renamed and no other file touched, give programs that build, draw
# the same frames as their originals, and appear in mode13-list, the
# gallery, ctest -N, the benchmarks and mode13-explain.
set -euo pipefail
source=$1 work=$2
rm -rf "$work"
mkdir -p "$work"
"$source/tests/support/tree_copy.sh" "$source" "$work/src"
cd "$work/src"

# copy_effect FROM TO: FROM/ copied as TO/, its names (files and text,
# lower case and capitalised) renamed; KEEP: words that stay (data files).
copy_effect() {
    local from=$1 to=$2 keep=${3:-}
    cp -r "$from" "$to"
    find "$to" -depth -name "*$from*" | while read -r path; do
        mv "$path" "$(dirname "$path")/$(basename "$path" | sed "s/$from/$to/g")"
    done
    local From=${from^} To=${to^}
    find "$to" -type f \( -name '*.cpp' -o -name '*.h' -o -name '*.inc' -o -name '*.txt' -o -name '*.md' \) -print0 |
        xargs -0 sed -i "s/$from/$to/g; s/$From/$To/g${keep:+; s/$to$keep/$from$keep/g}"
}
copy_effect scanfield testfx
copy_effect seraph testfy .PKQ

cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DMODE13_TESTS=ON -DMODE13_BENCH=ON >"$work/configure.log" 2>&1 ||
    { cat "$work/configure.log"; exit 1; }
jobs=${MODE13_TEST_JOBS:-8}
cmake --build build -j "$jobs" --target testfx testfy scanfield seraph testfx_test testfy_test mode13-list \
    mode13-gallery mode13-bench mode13-explain mode13_data >"$work/build.log" 2>&1 ||
    { tail -n 60 "$work/build.log"; exit 1; }
bin=build/bin data=build/data
failed=0
fail() { echo "FAILED: $*"; failed=1; }

# The same frames as the originals: the screen after 1 and 40 frames.
for pair in "scanfield testfx" "seraph testfy"; do
    set -- $pair
    for frames in 1 40; do
        for name in "$1" "$2"; do
            rm -f "$work/$name.png"
            "$bin/$name" --headless --fps 0 --frames $frames --data "$data" --screenshot "$work/$name.png" \
                >"$work/$name.log" 2>&1 || { cat "$work/$name.log"; fail "$name --frames $frames"; }
        done
        cmp -s "$work/$1.png" "$work/$2.png" || fail "$2 after $frames frames differs from $1"
    done
    # Their own tests, renamed, pass: the originals' reference frames.
    "$bin/${2}_test" >"$work/${2}_test.log" 2>&1 || { tail -n 30 "$work/${2}_test.log"; fail "${2}_test"; }
done

listed=$("$bin/mode13-list" --names)
tests=$(cd build && ctest -N)
grep -qx testfx <<<"$listed" || fail "testfx is not in mode13-list"
grep -qx testfy <<<"$listed" || fail "testfy is not in mode13-list"
grep -q "Testfx" <<<"$tests" || fail "ctest -N lists no test of testfx"
grep -q "Testfy" <<<"$tests" || fail "ctest -N lists no test of testfy"
benchmarks=$("$bin/mode13-bench" --benchmark_list_tests)
grep -q "testfx" <<<"$benchmarks" || fail "the benchmarks have no testfx"
grep -q "testfy" <<<"$benchmarks" || fail "the benchmarks have no testfy"
for name in testfx testfy; do
    "$bin/mode13-explain" "$name" "$work/explain/$name" >/dev/null || fail "mode13-explain $name"
    [ "$(ls "$work/explain/$name" | wc -l)" -gt 1 ] || fail "mode13-explain $name drew only its palette"
done
"$bin/mode13-gallery" --headless --frames 2 --captures "$work/captures" --data "$data" >"$work/gallery.log" 2>&1 ||
    { tail -n 20 "$work/gallery.log"; fail "the gallery"; }
for name in testfx testfy; do
    [ -s "$work/captures/$name.mp4" ] || fail "the gallery recorded no $name"
done
[ $failed = 0 ] && echo "testfx and testfy: built, the same frames, listed everywhere"
exit $failed
