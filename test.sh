#!/usr/bin/env bash
# ./test.sh: builds everything (installing missing Debian packages), a
# sanitizer build of the programs, and runs every test with CTest.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/scripts/setup.sh"

ensure_packages "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}"
# The programs under AddressSanitizer and UndefinedBehaviorSanitizer, for the
# long runs that CTest makes of them.
build "$ROOT/build-asan" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMODE13_SANITIZE=ON \
    -DMODE13_TESTS=OFF -DMODE13_BENCH=OFF
build "$ROOT/build" -DCMAKE_BUILD_TYPE=Release -DMODE13_SANITIZER_BIN="$ROOT/build-asan/bin"
cd "$ROOT/build"
ctest --output-on-failure -j "$JOBS"
