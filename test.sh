#!/usr/bin/env bash
# ./test.sh: builds everything (installing missing Debian packages): the
# release build with its tests, a sanitizer build, the browser build and the
# fuzz targets; then runs every test with CTest and ends with its summary.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/scripts/setup.sh"

ensure_packages "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}"
ensure_node
# The programs and their tests under AddressSanitizer and
# UndefinedBehaviorSanitizer, for CTest to run (long runs of every program too).
build "$ROOT/build-asan" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMODE13_SANITIZE=ON \
    -DMODE13_TESTS=ON -DMODE13_BENCH=OFF
# The browser build and the test's node modules (playwright-core, from the lock file).
"$ROOT/web.sh" >/dev/null
(cd "$ROOT/tests/web" && npm ci --no-audit --no-fund --silent)
# The libFuzzer targets (picture loader, converter input), built with clang
# under ASan and UBSan; CTest runs each for 30 seconds. Skipped without clang.
FUZZ_BIN=
CLANG_CXX=$(command -v clang++-14 || command -v clang++ || true)
CLANG_C=$(command -v clang-14 || command -v clang || true)
if [ -n "$CLANG_CXX" ] && [ -n "$CLANG_C" ]; then
    BUILD_TARGET=mode13_fuzz build "$ROOT/build-fuzz" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DCMAKE_C_COMPILER="$CLANG_C" -DCMAKE_CXX_COMPILER="$CLANG_CXX" \
        -DMODE13_SANITIZE=ON -DMODE13_FUZZ=ON -DMODE13_BENCH=OFF
    FUZZ_BIN="$ROOT/build-fuzz/bin"
else
    echo "No clang: the fuzz runs are skipped." >&2
fi
build "$ROOT/build" -DCMAKE_BUILD_TYPE=Release -DMODE13_SANITIZER_BIN="$ROOT/build-asan/bin" \
    -DMODE13_FUZZ_BIN="$FUZZ_BIN" \
    -DMODE13_WEB_SITE="$ROOT/build-web/site"
cd "$ROOT/build"
ctest --output-on-failure -j "$JOBS"
