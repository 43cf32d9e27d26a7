#!/usr/bin/env bash
# The host keys in a window under Xvfb, typed with xdotool: Ctrl+F8 pauses
# (the title shows the frame count, which stays), Shift with a pause key
# steps exactly one frame, Alt+Pause goes on; Ctrl+F11 halves the cap and
# Ctrl+F10 returns it to 70; Ctrl+F6 cycles the looks. globe_bump, which
# does not end on Esc, says "Ctrl+F9 ends" in its title, and Ctrl+F9 ends it.
set -euo pipefail
export PATTERN=$1 BIN=$2 WORK=$3
mkdir -p "$WORK"
exec xvfb-run -a -s "-screen 0 1280x1024x24" bash -c '
    set -euo pipefail
    "$PATTERN" grey 2>"$WORK/err.txt" &
    pid=$!
    window=$(timeout 20 xdotool search --sync --onlyvisible --name "^window_pattern" | head -n 1)
    sleep 1
    title() { xdotool getwindowname "$window"; }
    # wait_title PATTERN: until the title matches (the host acts between frames).
    wait_title() {
        for _ in $(seq 50); do
            if title | grep -qE -- "$1"; then return 0; fi
            sleep 0.1
        done
        echo "title is \"$(title)\", not matching \"$1\""; exit 1
    }
    frame() { title | sed -nE "s/.*paused at frame ([0-9]+).*/\1/p"; }
    case "$(title)" in *"Ctrl+F9 ends"*) echo "Esc ends this program, yet: $(title)"; exit 1 ;; esac

    xdotool key --window "$window" ctrl+F8
    wait_title "paused at frame [0-9]+"
    first=$(frame)
    sleep 0.5
    [ "$(frame)" = "$first" ] || { echo "paused, yet the frame went from $first to $(frame)"; exit 1; }
    for step in 1 2 3; do
        xdotool key --window "$window" ctrl+shift+F8
        wait_title "paused at frame $((first + step)) "
    done
    sleep 0.5
    [ "$(frame)" = "$((first + 3))" ] || { echo "three steps went from $first to $(frame)"; exit 1; }
    xdotool key --window "$window" alt+shift+Pause
    wait_title "paused at frame $((first + 4)) "
    xdotool key --window "$window" alt+Pause
    wait_title " fps \\(cap 70\\)"

    xdotool key --window "$window" ctrl+F11
    wait_title "\\(cap 35\\)"
    xdotool key --window "$window" ctrl+F10
    wait_title "\\(cap 70\\)"

    wait_title " - sharp"
    for look in crt pixel sharp; do
        xdotool key --window "$window" ctrl+F6
        wait_title " - $look( |$)"
    done
    xdotool key --window "$window" a 2>/dev/null || true  # the window may close before the key is up
    timeout 10 tail --pid=$pid -f /dev/null || { echo "the pattern did not end"; kill $pid; exit 1; }
    wait $pid

    cd "$WORK"
    "$BIN/globe_bump" --data "$BIN/../data" 2>err.txt &
    pid=$!
    window=$(timeout 20 xdotool search --sync --onlyvisible --name "^globe_bump" | head -n 1)
    wait_title "Ctrl\\+F9 ends"
    xdotool key --window "$window" Escape
    sleep 0.5
    kill -0 $pid 2>/dev/null || { echo "globe_bump ended on Esc"; exit 1; }
    xdotool key --window "$window" ctrl+F9 2>/dev/null || true  # the window may close before the key is up
    timeout 10 tail --pid=$pid -f /dev/null || { echo "Ctrl+F9 did not end globe_bump"; kill $pid; exit 1; }
    wait $pid
    echo "pause, step, cap reset, look cycle and Ctrl+F9 as the title says"
'
