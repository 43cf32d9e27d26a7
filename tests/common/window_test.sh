#!/usr/bin/env bash
# scanfield in a real SDL window under Xvfb: the window shows the frames in
# the palette's colours at the 4:3 size, two keys typed with xdotool end the
# program, and it exits with status 0.
set -euo pipefail
program=$1
work=$2
mkdir -p "$work"
here=$(cd "$(dirname "$0")" && pwd)

export PROGRAM=$program WORK=$work HERE=$here
exec xvfb-run -a -s "-screen 0 1024x768x24" bash -c '
    set -euo pipefail
    "$PROGRAM" --scale 2 --fps 30 >"$WORK/out.txt" 2>"$WORK/err.txt" &
    pid=$!
    window=$(timeout 20 xdotool search --sync --onlyvisible --name "^scanfield" | head -n 1)
    sleep 2  # let the field build up
    xwd -silent -id "$window" -out "$WORK/window.xwd"
    xdotool windowfocus --sync "$window" 2>/dev/null || true
    xdotool key --window "$window" a
    sleep 1
    xdotool key --window "$window" b
    status=0
    timeout 20 tail --pid=$pid -f /dev/null || { echo "the program did not end"; kill $pid; exit 1; }
    wait $pid || status=$?
    cat "$WORK/err.txt"
    if [ $status -ne 0 ]; then echo "exit status $status"; exit 1; fi
    python3 "$HERE/check_window_grab.py" "$WORK/window.xwd"
'
