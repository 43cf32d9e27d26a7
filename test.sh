#!/usr/bin/env bash
# ./test.sh: builds everything (installing missing Debian packages), a
# sanitizer build of the programs, and runs every test with CTest.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/scripts/setup.sh"

ensure_packages "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}"
ensure_node
# The programs under AddressSanitizer and UndefinedBehaviorSanitizer, for the
# long runs that CTest makes of them.
build "$ROOT/build-asan" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMODE13_SANITIZE=ON \
    -DMODE13_TESTS=OFF -DMODE13_BENCH=OFF
# The browser build and the test's node modules (playwright-core, from the lock file).
"$ROOT/web.sh" >/dev/null
(cd "$ROOT/tests/web" && npm ci --no-audit --no-fund --silent)
# ---- Fuzzing: the libFuzzer targets (picture loader, converter input) built
# with clang under ASan and UBSan in build-fuzz/; the main build then runs each
# for 30 seconds as a CTest test (tests/fuzz/CMakeLists.txt). Skipped without clang.
FUZZ_BIN=
CLANG_CXX=$(command -v clang++-14 || command -v clang++ || true)
CLANG_C=$(command -v clang-14 || command -v clang || true)
if [ -n "$CLANG_CXX" ] && [ -n "$CLANG_C" ]; then
    mkdir -p "$ROOT/build-fuzz"
    CC=$CLANG_C CXX=$CLANG_CXX cmake -S "$ROOT" -B "$ROOT/build-fuzz" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DCMAKE_C_COMPILER="$CLANG_C" -DCMAKE_CXX_COMPILER="$CLANG_CXX" \
        -DMODE13_SANITIZE=ON -DMODE13_FUZZ=ON -DMODE13_BENCH=OFF >"$ROOT/build-fuzz/configure.log" 2>&1 ||
        { cat "$ROOT/build-fuzz/configure.log" >&2; echo "configure failed (build-fuzz)" >&2; exit 1; }
    echo "Building in build-fuzz ..." >&2
    cmake --build "$ROOT/build-fuzz" -j "$JOBS" --target mode13_fuzz >"$ROOT/build-fuzz/build.log" 2>&1 ||
        { tail -n 60 "$ROOT/build-fuzz/build.log" >&2; echo "build failed; the whole log is $ROOT/build-fuzz/build.log" >&2; exit 1; }
    FUZZ_BIN="$ROOT/build-fuzz/bin"
else
    echo "No clang: the fuzz runs are skipped." >&2
fi
# ---- end of fuzzing
build "$ROOT/build" -DCMAKE_BUILD_TYPE=Release -DMODE13_SANITIZER_BIN="$ROOT/build-asan/bin" \
    -DMODE13_FUZZ_BIN="$FUZZ_BIN" \
    -DMODE13_WEB_SITE="$ROOT/build-web/site"
cd "$ROOT/build"
ctest --output-on-failure -j "$JOBS"
