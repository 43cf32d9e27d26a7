#!/usr/bin/env bash
# ./bench.sh [benchmark filter]: per program, headless and uncapped, the frame
# time and its ratio to one 64,000-byte memset (the median of pairs measured
# one after the other in the same process, with the lowest and highest pair);
# then every program started as a fresh process beside /bin/true, and its most
# resident memory; then the same as the README's table. Quietest when nothing
# else runs: every figure is measured in the same run as its yardstick, but a
# busy machine still widens the spreads. A whole run (no filter) is kept in
# bench/results.json, with the machine and the date, which
# scripts/make_docs.sh writes into the effects' pages and the README.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/scripts/setup.sh"

ensure_packages "${BUILD_PACKAGES[@]}"
build "$ROOT/build" -DCMAKE_BUILD_TYPE=Release
# The results stay in build/bench-results for bench_table.py to show again.
mkdir -p "$ROOT/build/bench-results"
out=$ROOT/build/bench-results/bench.json startup=$ROOT/build/bench-results/startup.json
# The window benchmarks need a display: use a virtual one when there is none.
runner=()
if [ -z "${DISPLAY:-}" ] && command -v xvfb-run >/dev/null; then runner=(xvfb-run -a); fi
"${runner[@]}" "$ROOT/build/bin/mode13-bench" --benchmark_format=json --benchmark_out="$out" \
    --benchmark_out_format=json ${1:+--benchmark_filter="$1|baseline"} >/dev/null
"$ROOT/build/bin/mode13-startup" "$ROOT/build/bin" "$ROOT/build/data" >"$startup"
python3 "$ROOT/scripts/bench_table.py" "$out" "$startup"
if [ -n "${1:-}" ]; then
    echo
    echo "(Some benchmarks only: bench/results.json is left as it was.)"
    exit 0
fi
results=$ROOT/bench/results.json
python3 "$ROOT/scripts/bench_table.py" "$out" "$startup" --results "$results" --catalog "$ROOT/build/bin/mode13-list"
echo
echo "Kept in bench/results.json; scripts/make_docs.sh writes them into the pages and the README:"
python3 "$ROOT/scripts/bench_table.py" "$results" --markdown
