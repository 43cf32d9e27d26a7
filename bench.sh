#!/usr/bin/env bash
# ./bench.sh [benchmark filter]: per program, headless and uncapped: the frame
# time, the start-up time and the frame time as a multiple of one 64,000-byte
# memset measured in the same run; then the same as the README's table.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/scripts/setup.sh"

ensure_packages "${BUILD_PACKAGES[@]}"
build "$ROOT/build" -DCMAKE_BUILD_TYPE=Release
out=$(mktemp)
trap 'rm -f "$out"' EXIT
# The window benchmark needs a display: use a virtual one when there is none.
runner=()
if [ -z "${DISPLAY:-}" ] && command -v xvfb-run >/dev/null; then runner=(xvfb-run -a); fi
"${runner[@]}" "$ROOT/build/bin/mode13-bench" --benchmark_format=json --benchmark_out="$out" \
    --benchmark_out_format=json ${1:+--benchmark_filter="$1|baseline"} >/dev/null
python3 "$ROOT/scripts/bench_table.py" "$out"
echo
echo "For the README:"
python3 "$ROOT/scripts/bench_table.py" "$out" --markdown
