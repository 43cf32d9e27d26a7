#!/usr/bin/env bash
# The gallery in a real window under Xvfb: the title names the program and its
# keys, a wait for a key is answered by itself, and Esc leaves the gallery.
set -euo pipefail
export GALLERY=$1 DATA=$2
exec xvfb-run -a -s "-screen 0 1024x768x24" bash -c '
    set -euo pipefail
    log=$(mktemp)
    "$GALLERY" --seconds 30 --data "$DATA" 2>"$log" &
    pid=$!
    window=$(timeout 20 xdotool search --sync --onlyvisible --name "^burrow_a" | head -n 1)
    sleep 1
    title=$(xdotool getwindowname "$window")
    case "$title" in *"keys: any key shows the frame count"*"Esc leaves the gallery"*) ;;
        *) echo "title without the keys: $title"; exit 1 ;; esac
    # The first key shows the count; the wait for the second is answered by
    # the gallery, and the next program starts in the same window.
    xdotool key --window "$window" a
    timeout 15 bash -c "until xdotool getwindowname $window | grep -q ^burrow_b; do sleep 0.2; done" ||
        { echo "burrow_b did not follow: $(xdotool getwindowname "$window")"; exit 1; }
    xdotool key --window "$window" Escape 2>/dev/null || true  # the window may close before the key is up
    timeout 10 tail --pid=$pid -f /dev/null || { echo "Esc did not leave the gallery"; kill $pid; exit 1; }
    wait $pid
    if grep -q barrel_a "$log"; then echo "the gallery went on after Esc"; cat "$log"; exit 1; fi
    echo "gallery: title with keys, hands-free wait, Esc leaves"
'
