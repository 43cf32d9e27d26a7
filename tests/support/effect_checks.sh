# Sourced by the tests that build a copy of the tree with new effects in it
# (tests/common/effect_copy_test.sh, tests/new/new_effect_build_test.sh), in
# the copy's folder, with `work` (their scratch folder) and `fail MESSAGE`
# set: the copy's build, and the checks that a program shows up everywhere
# the programs are listed.

# build_copy TARGET...: ./build configured with the tests and benchmarks, and
# the targets built, with the tools that list the programs and the data set.
build_copy() {
    cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DMODE13_TESTS=ON -DMODE13_BENCH=ON >"$work/configure.log" 2>&1 ||
        { cat "$work/configure.log"; exit 1; }
    cmake --build build -j "${MODE13_TEST_JOBS:-8}" --target "$@" mode13-list mode13-gallery mode13-explain \
        mode13-bench mode13_data >"$work/build.log" 2>&1 || { tail -n 60 "$work/build.log"; exit 1; }
}

# listed_everywhere NAME SUITE...: NAME in mode13-list; a test of each
# GoogleTest SUITE in ctest -N; a benchmark of NAME; pictures of it from
# mode13-explain besides its palette (in $work/explain/NAME).
listed_everywhere() {
    local name=$1 suite
    shift
    grep -qx "$name" <<<"$(build/bin/mode13-list --names)" || fail "$name is not in mode13-list"
    local tests
    tests=$(cd build && ctest -N)
    for suite in "$@"; do
        grep -q " $suite\." <<<"$tests" || fail "ctest -N lists no test of $name ($suite)"
    done
    grep -q "/$name" <<<"$(build/bin/mode13-bench --benchmark_list_tests)" || fail "the benchmarks have no $name"
    build/bin/mode13-explain "$name" "$work/explain/$name" --data build/data >/dev/null || fail "mode13-explain $name"
    [ "$(ls "$work/explain/$name" 2>/dev/null | wc -l)" -gt 1 ] || fail "mode13-explain $name drew only its palette"
}

# in_the_gallery NAME...: the headless gallery records each of them.
in_the_gallery() {
    local name
    build/bin/mode13-gallery --headless --frames 2 --captures "$work/captures" --data build/data \
        >"$work/gallery.log" 2>&1 || { tail -n 20 "$work/gallery.log"; fail "the gallery"; }
    for name in "$@"; do
        [ -s "$work/captures/$name.mp4" ] || fail "the gallery recorded no $name"
    done
}
