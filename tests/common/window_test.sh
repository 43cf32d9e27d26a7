#!/usr/bin/env bash
# scanfield in a real SDL window under Xvfb: the window shows the frames in
# the palette's colours at the 4:3 size; the title shows the frame cap; host
# keys (Ctrl+F12, Ctrl+F5) act on the host and never reach the program; two
# keys typed with xdotool end it, and it exits with status 0.
set -euo pipefail
program=$1
work=$2
mkdir -p "$work"
here=$(cd "$(dirname "$0")" && pwd)

export PROGRAM=$program WORK=$work HERE=$here
exec xvfb-run -a -s "-screen 0 1024x768x24" bash -c '
    set -euo pipefail
    cd "$WORK"
    rm -f scanfield-*.png
    "$PROGRAM" --scale 2 --fps 30 --look pixel >"$WORK/out.txt" 2>"$WORK/err.txt" &
    pid=$!
    window=$(timeout 20 xdotool search --sync --onlyvisible --name "^scanfield" | head -n 1)
    sleep 2  # let the field build up
    xwd -silent -id "$window" -out "$WORK/window.xwd"
    xdotool windowfocus --sync "$window" 2>/dev/null || true
    title() { xdotool getwindowname "$window"; }
    case "$(title)" in *"cap 30"*) ;; *) echo "title without the cap: $(title)"; exit 1 ;; esac
    xdotool key --window "$window" ctrl+F12 ctrl+F5
    sleep 1
    case "$(title)" in *"cap 60"*) ;; *) echo "Ctrl+F12 did not double the cap: $(title)"; exit 1 ;; esac
    [ -f scanfield-1.png ] || { echo "Ctrl+F5 saved no screenshot"; exit 1; }
    # Had a host key reached the program, this key would end it.
    xdotool key --window "$window" a
    sleep 1
    kill -0 $pid 2>/dev/null || { echo "the program ended on the first key: a host key reached it"; exit 1; }
    xdotool key --window "$window" b 2>/dev/null || true  # the window may close before the key is up
    status=0
    timeout 20 tail --pid=$pid -f /dev/null || { echo "the program did not end"; kill $pid; exit 1; }
    wait $pid || status=$?
    cat "$WORK/err.txt"
    if [ $status -ne 0 ]; then echo "exit status $status"; exit 1; fi
    python3 "$HERE/check_window_grab.py" "$WORK/window.xwd"
'
