#!/usr/bin/env bash
# Frame pacing at the default cap of 70, in a window under Xvfb at the
# default size and look: over 10 s the host's own frame times (--stats) give
# a mean interval within 1 % of 1/70 s and a 99th percentile within 1.5 times
# it. On a heavily loaded machine the percentile can miss; the test then says
# what it measured.
set -euo pipefail
export PATTERN=$1 WORK=$3
mkdir -p "$WORK"
exec xvfb-run -a -s "-screen 0 1280x1024x24" bash -c '
    set -euo pipefail
    "$PATTERN" grey --time-limit 11 --stats 2>"$WORK/stats.txt"
    line=$(grep "frames shown every" "$WORK/stats.txt") || { echo "no frame intervals:"; cat "$WORK/stats.txt"; exit 1; }
    echo "$line"
    python3 - "$line" <<EOF
import re, sys
mean, p99 = map(float, re.search(r"every ([0-9.]+) ms on average, 99th percentile ([0-9.]+) ms", sys.argv[1]).groups())
period = 1000 / 70
if abs(mean - period) > 0.01 * period:
    sys.exit(f"FAIL: mean interval {mean} ms, not within 1 % of {period:.4f} ms")
if p99 > 1.5 * period:
    sys.exit(f"FAIL: 99th percentile {p99} ms, over 1.5 x {period:.4f} ms")
print(f"mean {mean / period:.4f} of 1/70 s, 99th percentile {p99 / period:.3f} of it")
EOF
'
