#!/usr/bin/env bash
# guide_commands_test.sh SOURCE WORK: the commands of docs/write-an-effect.md
# (its ```sh blocks, a line a command), in order and as written, in a copy of
# the tree, under a virtual display. Most must end with status 0. Those that
# open a window and wait (./run.sh PROGRAM, the gallery) get their keys
# from the test once the window is up: a program a, then b (its rate, then
# its end), the gallery Esc. ./run.sh --watch is ended with Ctrl-C (SIGINT)
# once its window is up, and ./web.sh --serve, given a free port, once it has
# served the new effect's page. Without emscripten, or without the pages'
# npm packages in SOURCE/tests/web, the ./web.sh commands are skipped with a
# message. Exit status 77: no Xvfb or xdotool here.
set -euo pipefail
source=$1 work=$2
if [ -z "${GUIDE_UNDER_XVFB:-}" ]; then
    command -v xvfb-run >/dev/null && command -v xdotool >/dev/null ||
        { echo "skipped: the guide's windows need xvfb-run and xdotool"; exit 77; }
    GUIDE_UNDER_XVFB=1 exec xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "$@"
fi
rm -rf "$work"
mkdir -p "$work"
"$source/tests/support/tree_copy.sh" "$source" "$work/tree"
cd "$work/tree"
export JOBS=${MODE13_TEST_JOBS:-8}
web=1
if ! command -v emcmake >/dev/null; then
    web=0 why="no emscripten here"
elif [ -d "$source/tests/web/node_modules" ]; then
    ln -s "$source/tests/web/node_modules" tests/web/node_modules
else
    web=0 why="no npm packages in $source/tests/web/node_modules (npm ci there)"
fi

commands=$(python3 - docs/write-an-effect.md <<'PY'
import re, sys
text = open(sys.argv[1]).read()
for block in re.findall(r"^```sh\n(.*?)^```", text, re.S | re.M):
    for line in block.splitlines():
        if line.strip() and not line.lstrip().startswith("#"):
            print(line.strip())
PY
)
[ -n "$commands" ] || { echo "FAILED: no commands found in the guide"; exit 1; }
failed=0 count=0
fail() { echo "FAILED: $*"; failed=1; }

# The id of the first program window (its title "NAME - ..."), once there is
# one; empty if the process PID ended first.
window_of() {
    local pid=$1 window=""
    while [ -z "$window" ] && kill -0 "$pid" 2>/dev/null; do
        window=$(xdotool search --onlyvisible --name '^[a-z_0-9]+ - ' 2>/dev/null | head -n 1) || window=""
        [ -n "$window" ] || sleep 0.5
    done
    echo "$window"
}

# COMMAND run to its end; a failure shows the end of its output.
run_to_end() {
    local status=0
    bash -c "$1" >"$2" 2>&1 || status=$?
    [ $status = 0 ] || { tail -n 30 "$2"; fail "$1: status $status"; }
}

while IFS= read -r command; do
    count=$((count + 1))
    log=$work/command-$count.log
    echo "$ $command"
    case $command in
    ./web.sh*)
        if [ $web = 0 ]; then
            echo "  skipped: $why"
            continue
        fi ;;
    esac
    case $command in
    ./web.sh\ --serve*)
        port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
        setsid bash -c "$command $port" >"$log" 2>&1 &
        pid=$!
        until python3 -c "import urllib.request, sys; urllib.request.urlopen(sys.argv[1], timeout=5)" \
            "http://127.0.0.1:$port/sparkle.html" 2>/dev/null; do
            kill -0 $pid 2>/dev/null || break
            sleep 0.5
        done
        kill -0 $pid 2>/dev/null || { cat "$log"; fail "$command ended before it served sparkle.html"; continue; }
        kill -TERM -- -$pid
        wait $pid || true ;;
    ./run.sh\ --watch*)
        if ! grep -q -- "--watch" run.sh; then
            echo "  skipped: this run.sh has no --watch"
            continue
        fi
        # In a terminal of its own, where a SIGTERM to in_terminal.py is Ctrl-C
        # (a background job of this script would ignore a SIGINT).
        python3 "$source/tests/support/in_terminal.py" "$log" bash -c "$command" &
        pid=$!
        window=$(window_of $pid)
        [ -n "$window" ] || { tail -n 30 "$log"; kill -TERM $pid; fail "$command showed no window"; continue; }
        kill -TERM $pid
        status=0
        wait $pid || status=$?
        [ "$status" = 130 ] || { tail -n 30 "$log"; fail "$command: status $status after Ctrl-C"; } ;;
    ./run.sh | ./run.sh\ --gallery | ./run.sh\ [a-z]*)
        # A window that waits for keys (the headless runs and --new end by themselves).
        case $command in
        *--headless* | *--new*)
            run_to_end "$command" "$log"
            continue ;;
        esac
        setsid bash -c "$command" >"$log" 2>&1 &
        pid=$!
        window=$(window_of $pid)
        [ -n "$window" ] || { tail -n 30 "$log"; fail "$command showed no window"; continue; }
        case $command in
        *--gallery*) xdotool key --window "$window" Escape 2>/dev/null || true ;;
        *) xdotool key --window "$window" a b 2>/dev/null || true ;;
        esac
        status=0
        wait $pid || status=$?
        [ "$status" = 0 ] || { tail -n 30 "$log"; fail "$command: status $status"; } ;;
    *)
        run_to_end "$command" "$log" ;;
    esac
done <<<"$commands"
[ $failed = 0 ] && echo "the guide's $count commands ran"
exit $failed
