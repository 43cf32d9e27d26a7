#!/usr/bin/env bash
# What bench.sh chains together: mode13-bench's pairs and mode13-startup's
# rounds (as few as they may be), read by bench_table.py into rows with a
# median and its spread; and the two tools refusing too few pairs or rounds.
set -euo pipefail
bin=$1 data=$2 tables=$3 work=$4
mkdir -p "$work"
fail() { echo "$1"; exit 1; }

"$bin/mode13-bench" --pairs=5 --benchmark_filter='^(baseline/memset_pairs|frame/seraph)/' \
    --benchmark_out="$work/bench.json" --benchmark_out_format=json >/dev/null 2>&1
"$bin/mode13-startup" "$bin" "$data" 5 >"$work/startup.json"
python3 "$tables" "$work/bench.json" "$work/startup.json" --markdown >"$work/table.md"
python3 "$tables" "$work/bench.json" "$work/startup.json" >"$work/table.txt"

spread='[0-9.]+ \([0-9.]+-[0-9.]+\)'
grep -qE "^\| \`seraph\` \| [0-9.]+ \| $spread \| [0-9.]+ \| $spread \| $spread \| $spread \| [0-9.]+ \|" "$work/table.md" ||
    fail "no seraph row with its spreads: $(cat "$work/table.md")"
grep -qE "a memset against itself, as a paired ratio: $spread" "$work/table.txt" || fail "no memset against itself"
for program in $("$bin/mode13-list" --tsv | cut -f1); do
    grep -qE "^$program +$spread +$spread +$spread +$spread +[0-9.]+$" "$work/table.txt" ||
        fail "no start-up row for $program: $(cat "$work/table.txt")"
done

status=0
"$bin/mode13-bench" --pairs=4 >/dev/null 2>"$work/err.txt" || status=$?
[ "$status" = 2 ] && grep -q -- "--pairs" "$work/err.txt" || fail "--pairs=4: status $status, $(cat "$work/err.txt")"
status=0
"$bin/mode13-startup" "$bin" "$data" 4 >/dev/null 2>"$work/err.txt" || status=$?
[ "$status" = 2 ] && grep -q "ROUNDS" "$work/err.txt" || fail "4 rounds: status $status, $(cat "$work/err.txt")"
echo "pairs and rounds reach the tables with their spreads"
