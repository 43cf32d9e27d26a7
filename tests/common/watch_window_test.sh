#!/usr/bin/env bash
# On a copy of the tree, a new effect from ./run.sh --new, watched with
# ./run.sh --watch in a window under Xvfb: a save that changes its colour
# constant shows the new colours in a new window at the place the old one was
# moved to; a save that does not compile prints the compiler's error and the
# last good build goes on; Ctrl-C in its terminal ends the loop and the
# program. Also: a --window-report file that cannot be written is a warning,
# and the program runs on.
set -euo pipefail
source_dir=$1
work=$2
here=$(cd "$(dirname "$0")" && pwd)
rm -rf "$work"
mkdir -p "$work"
"$source_dir/tests/support/tree_copy.sh" "$source_dir" "$work/tree"
(cd "$work/tree" && ./run.sh --new glowfx >"$work/new.txt") || { cat "$work/new.txt"; exit 1; }
cmake -S "$work/tree" -B "$work/tree/build" -DCMAKE_BUILD_TYPE=Release -DMODE13_TESTS=OFF -DMODE13_BENCH=OFF \
    >"$work/configure.txt" 2>&1 || { cat "$work/configure.txt"; exit 1; }
cmake --build "$work/tree/build" -j "${JOBS:-8}" >"$work/build.txt" 2>&1 || { tail -n 40 "$work/build.txt"; exit 1; }

export WORK=$work HERE=$here SUPPORT=$source_dir/tests/support
exec xvfb-run -a -s "-screen 0 1024x768x24" bash -c '
    set -euo pipefail
    trap "echo \"failed at line \$LINENO\"" ERR
    tree=$WORK/tree log=$WORK/watch.txt
    fail() { { echo "$1"; echo "--- the loop said:"; cat "$log" 2>/dev/null; } >&2; exit 1; }

    # Waits (at most a generous five minutes: a build on a busy machine) until
    # the loop has said a line matching $1.
    said() {
        timeout 300 bash -c "until grep -qE -- \"\$1\" \"\$2\"; do inotifywait -qq -t 1 -e modify \"\$2\" || true; done" \
            _ "$1" "$log" || fail "the loop never said \"$1\""
    }
    # Grabs the glowfx windows until one passes check_watch_grab.py $1
    # (the field builds up over the first frames, and a restarted program
    # may take the old window id) and prints its id; gives up after a
    # generous minute.
    showing() {
        local tries=0 window
        while :; do
            for window in $(effect_windows); do
                if xwd -silent -id "$window" -out "$WORK/grab.xwd" 2>/dev/null &&
                    python3 "$HERE/check_watch_grab.py" "$WORK/grab.xwd" "$1" >"$WORK/check.txt" 2>&1; then
                    echo "$window"
                    return 0
                fi
            done
            tries=$((tries + 1))
            [ $tries -lt 120 ] || fail "no window showed the $1 colours: $(cat "$WORK/check.txt" 2>/dev/null)"
            sleep 0.5
        done
    }
    place() { xdotool getwindowgeometry "$1" | sed -n "s/ *Position: \([0-9-]*,[0-9-]*\).*/\1/p"; }
    effect_windows() { xdotool search --onlyvisible --name "^glowfx" 2>/dev/null || true; }

    # A report file in a missing folder: said once, and the run goes on.
    status=0
    "$tree/build/bin/glowfx" --frames 3 --window-report "$WORK/missing/place" --data "$tree/build/data" \
        2>"$WORK/report.txt" || status=$?
    [ $status -eq 0 ] || { cat "$WORK/report.txt"; echo "exit status $status with an unwritable report"; exit 1; }
    grep -q "warning: --window-report: $WORK/missing/place: " "$WORK/report.txt" ||
        { cat "$WORK/report.txt"; echo "no warning about the unwritable report file"; exit 1; }

    cd "$tree"
    # In a terminal of its own, where a SIGTERM to in_terminal.py is Ctrl-C.
    JOBS=${JOBS:-8} python3 "$SUPPORT/in_terminal.py" "$log" ./run.sh --watch glowfx --scale 2 --look pixel \
        --fps 30 &
    loop=$!
    trap "kill $loop 2>/dev/null || true" EXIT
    timeout 120 xdotool search --sync --onlyvisible --name "^glowfx" >/dev/null
    first=$(showing old)
    xdotool windowmove --sync "$first" 150 100
    [ "$(place "$first")" = 150,100 ] || fail "the window was not moved: $(place "$first")"

    # The glow made blue.
    sed -i "s|glow_red = 63, glow_green = 40, glow_blue = 16;|glow_red = 0, glow_green = 0, glow_blue = 63;|" \
        glowfx/glowfx.cpp
    grep -q "glow_red = 0, glow_green = 0, glow_blue = 63;" glowfx/glowfx.cpp || fail "the colour edit matched nothing"
    said "restarting glowfx"
    second=$(showing new)
    [ "$(place "$second")" = 150,100 ] || fail "the new window is at $(place "$second"), not 150,100"
    [ "$(effect_windows | wc -l)" = 1 ] || fail "the old program is still running beside the new"

    # A save that does not compile.
    echo "this does not compile" >>glowfx/glowfx.cpp
    said "the build failed"
    grep -q "glowfx.cpp:.*error:" "$log" || fail "the compiler error was not shown"
    [ "$(effect_windows)" = "$second" ] || fail "the last good build did not go on running"
    showing new >/dev/null

    kill -TERM $loop  # Ctrl-C
    status=0
    wait $loop || status=$?
    trap - EXIT
    [ $status -eq 130 ] || fail "Ctrl-C ended the loop with status $status, not 130"
    [ -z "$(effect_windows)" ] || fail "the program outlived the loop"
    echo "watch: rebuilt in place, colours changed, a broken save kept the last good build, Ctrl-C ended both"
'
