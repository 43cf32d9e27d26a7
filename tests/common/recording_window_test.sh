#!/usr/bin/env bash
# Recording keys in a real SDL window under Xvfb with the standard keymap,
# pressed through xdotool: Ctrl+Shift+F5 and Ctrl+Alt+F5 start and stop an
# MP4, Ctrl+F5 saves the exact 320x200 PNG, Shift+F5 the 1600x1200 picture
# as shown (in the crt look its scan lines, Ctrl+F5 still exact); a recording cut short by the close button, SIGTERM or Ctrl+C is
# a complete file. barrel_a ends on any key, so none of these may reach it.
set -euo pipefail
export BIN=$1 DATA=$2 WORK=$3 HERE=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$WORK"
exec xvfb-run -a -s "-screen 0 1024x768x24" bash -c '
    set -euo pipefail
    cd "$WORK"
    rm -f barrel_a-* err*.txt
    run=0
    start() {
        run=$((run + 1))
        # A background job of a script starts with SIGINT ignored, which the
        # program keeps: here it gets SIGINT as a program in a terminal does.
        env --default-signal=INT "$BIN/barrel_a" --scale 1 --data "$DATA" "$@" 2>"$WORK/err$run.txt" &
        pid=$!
        window=$(timeout 20 xdotool search --sync --onlyvisible --name "^barrel_a" | head -n 1)
        xdotool windowfocus --sync "$window" 2>/dev/null || true
        sleep 0.5
    }
    keys() { xdotool key --window "$window" "$@"; sleep 1.5; }
    ended() {
        local status=0
        timeout 20 tail --pid=$pid -f /dev/null || { echo "barrel_a did not end"; kill $pid; exit 1; }
        wait $pid || status=$?
        [ $status -eq "$1" ] || { echo "exit status $status, not $1"; cat "$WORK/err$run.txt"; exit 1; }
    }
    # The file named by the line "... LABEL FILE..." of this run.
    named() { sed -n "s/^barrel_a: $1 \([^:]*\).*/\1/p" "$WORK/err$run.txt" | sed -n "${2:-1}p"; }
    complete() {  # FILE: decodes, 1600x1200, frames at 70 a second
        python3 "$HERE/check_recording.py" "$1" 1600 1200 || { cat "$WORK/err$run.txt"; exit 1; }
    }

    # Events of the window itself: xdotool sends them to a window without the
    # focus, past the server'"'"'s keymap.
    root=$(xwininfo -root | sed -n "s/.*Window id: \(0x[0-9a-f]*\).*/\1/p")
    direct() {
        xdotool windowfocus --sync "$root" 2>/dev/null || true
        keys "$@"
        xdotool windowfocus --sync "$window" 2>/dev/null || true
    }

    start
    # Through the keyboard (the focused window, the standard keymap).
    keys ctrl+shift+F5
    keys ctrl+shift+F5
    # X11 turns Ctrl+Alt+F5 into a terminal switch: nothing reaches the window
    # (and so not the program either, which would end on it).
    keys ctrl+alt+F5
    # Where a system lets it through, Ctrl+Alt+F5 records as well.
    direct ctrl+alt+F5
    direct ctrl+alt+F5
    keys ctrl+F5 shift+F5
    kill -0 $pid 2>/dev/null || { echo "a host key reached the program"; cat "$WORK/err$run.txt"; exit 1; }
    for n in 1 2; do
        file=$(named "recording to" $n)
        [ -n "$file" ] || { echo "recording $n did not start"; cat "$WORK/err$run.txt"; exit 1; }
        grep -q "^barrel_a: wrote $file: [0-9]* frames, [0-9.]* s, " "$WORK/err$run.txt" ||
            { echo "no line for the end of $file"; cat "$WORK/err$run.txt"; exit 1; }
        complete "$file"
    done
    python3 "$HERE/check_png.py" "$(named "screenshot saved to")" 320 200 indexed
    python3 "$HERE/check_png.py" "$(named "picture as shown saved to")" 1600 1200 indexed
    xdotool key --window "$window" a 2>/dev/null || true  # the window may close before the key is up
    ended 0

    # In the crt look: the picture as shown is the crt picture; the screenshot stays exact.
    start --look crt
    keys ctrl+F5 shift+F5
    python3 "$HERE/check_png.py" "$(named "screenshot saved to")" 320 200 indexed
    python3 "$HERE/check_png.py" "$(named "picture as shown saved to")" 1600 1200 scanlines
    xdotool key --window "$window" a 2>/dev/null || true
    ended 0

    # Cut short: the close button, SIGTERM, Ctrl+C.
    for how in close TERM INT; do
        start
        keys ctrl+shift+F5
        case $how in
            close) python3 "$HERE/close_window.py" "$window"; ended 0 ;;
            TERM) kill -TERM $pid; ended 143 ;;
            INT) kill -INT $pid; ended 130 ;;
        esac
        file=$(named "recording to")
        [ -n "$file" ] || { echo "no recording before $how"; cat "$WORK/err$run.txt"; exit 1; }
        complete "$file"
        echo "$how: $file complete"
    done
'
