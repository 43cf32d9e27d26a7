#!/usr/bin/env bash
# Frame pacing in a real window under Xvfb at the default size and look: the
# run ends at its time limit and --stats reports the frames it showed and
# their intervals. The figures are real time, which a busy machine changes,
# so they are printed, not judged: the pacing itself is tested exactly on a
# clock the test controls (WindowPacing), and ./bench.sh measures it.
set -euo pipefail
export PATTERN=$1 WORK=$3
mkdir -p "$WORK"
exec xvfb-run -a -s "-screen 0 1280x1024x24" bash -c '
    set -euo pipefail
    "$PATTERN" grey --time-limit 3 --stats 2>"$WORK/stats.txt"
    cat "$WORK/stats.txt"
    grep -qE "^window_pattern: [0-9]+ frames" "$WORK/stats.txt" || { echo "no frame count"; exit 1; }
    grep -qE "frames shown every [0-9.]+ ms on average, 99th percentile [0-9.]+ ms" "$WORK/stats.txt" ||
        { echo "no frame intervals"; exit 1; }
'
