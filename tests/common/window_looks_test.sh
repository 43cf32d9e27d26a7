#!/usr/bin/env bash
# The window's looks under Xvfb, from xwd grabs of the window_pattern fixture
# at 960x720, at 1100x825 and at 1600x1200: sharp's even columns and rows,
# pixel's whole multiples, crt's scan lines at the raster's period and its
# brightness against sharp's, four beams a memory row after crtc_write(9, 3)
# where the window has room for 400 lines; pixel and sharp as the CPU draws
# them (looks::area_picture) of the same screen, at most a level apart, also
# smaller than the source and with tall rows; crt as the CPU draws it
# (looks::crt_picture) within a few levels; and a crt look that cannot be
# set up (no OpenGL) falls back to sharp with a message.
set -euo pipefail
export PATTERN=$1 WORK=$3 HERE=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$WORK"
exec xvfb-run -a -s "-screen 0 1700x1300x24" bash -c '
    set -euo pipefail
    cd "$WORK"
    rm -f ./*.xwd ./*.err
    # grab NAME PATTERN LOOK SCALE [WIDTHxHEIGHT]: an xwd grab of the pattern
    # in the look, the window resized to WIDTHxHEIGHT when given.
    grab() {
        "$PATTERN" "$2" --look "$3" --scale "$4" 2>"$1.err" &
        local pid=$! window
        window=$(timeout 20 xdotool search --sync --onlyvisible --name "^window_pattern" | head -n 1)
        if [ "${5:--}" != - ]; then xdotool windowsize --sync "$window" "${5%x*}" "${5#*x}"; fi
        sleep 1.5
        xwd -silent -id "$window" -out "$1.xwd"
        xdotool key --window "$window" a 2>/dev/null || true  # the window may close before the key is up
        timeout 20 tail --pid=$pid -f /dev/null || { echo "$1: the pattern did not end"; kill $pid; exit 1; }
        wait $pid || { echo "$1: exit status $?"; cat "$1.err"; exit 1; }
    }
    check() { python3 "$HERE/check_looks.py" "$@"; }
    # same NAME PATTERN LOOK WIDTHxHEIGHT [LEVELS]: the grab NAME against the
    # picture the CPU draws of the pattern for a window of that size, at most
    # LEVELS apart (default 1).
    same() { "$PATTERN" picture "$2" "$3" "$4" "$1.ppm"; check same "$1.xwd" "$1.ppm" "${5:-1}"; }

    # name          pattern look  scale size      check
    while read -r name pattern look scale size checking; do
        grab "$name" "$pattern" "$look" "$scale" "$size"
        # shellcheck disable=SC2086
        [ "$checking" = - ] || check $checking
    done <<EOF
sharp-960       checker sharp 3 -        sharp sharp-960.xwd
sharp-1100      checker sharp 3 1100x825 sharp sharp-1100.xwd
pixel-960       checker pixel 3 -        pixel pixel-960.xwd 3 3
pixel-1100      checker pixel 3 1100x825 pixel pixel-1100.xwd 3 4
pixel-1600      checker pixel 5 -        pixel pixel-1600.xwd 5 6
grey-sharp-960  grey    sharp 3 -        -
grey-crt-960    grey    crt   3 -        crt grey-crt-960.xwd grey-sharp-960.xwd
grey-sharp-1100 grey    sharp 3 1100x825 -
grey-crt-1100   grey    crt   3 1100x825 crt grey-crt-1100.xwd grey-sharp-1100.xwd
grey-sharp-1600 grey    sharp 5 -        -
grey-crt-1600   grey    crt   5 -        crt grey-crt-1600.xwd grey-sharp-1600.xwd
tall-crt-960    tall    crt   3 -        beams tall-crt-960.xwd 2
tall-crt-1600   tall    crt   5 -        beams tall-crt-1600.xwd 4
sharp-300       checker sharp 1 300x225  -
tall-sharp-1100 tall    sharp 3 1100x825 -
tall-pixel-1100 tall    pixel 3 1100x825 -
EOF
    # name          pattern look  window   levels (the crt shader in float on the CPU)
    while read -r name pattern look size levels; do
        same "$name" "$pattern" "$look" "$size" "$levels"
    done <<EOF
sharp-960       checker sharp 960x720
sharp-1100      checker sharp 1100x825
sharp-300       checker sharp 300x225
grey-sharp-1100 grey    sharp 1100x825
tall-sharp-1100 tall    sharp 1100x825
pixel-1100      checker pixel 1100x825
tall-pixel-1100 tall    pixel 1100x825
grey-crt-960    grey    crt   960x720  3
grey-crt-1100   grey    crt   1100x825 3
grey-crt-1600   grey    crt   1600x1200 3
tall-crt-1600   tall    crt   1600x1200 3
EOF
    grep -q . grey-crt-960.err && { echo "the crt look said: $(cat grey-crt-960.err)"; exit 1; }

    # Without OpenGL, crt says so and the window shows sharp.
    SDL_OPENGL_LIBRARY=/nonexistent/libGL.so grab no-gl checker crt 3 -
    grep -q "the crt look cannot be set up" no-gl.err || { echo "no message without OpenGL: $(cat no-gl.err)"; exit 1; }
    check sharp no-gl.xwd
    same no-gl checker sharp 960x720
'
