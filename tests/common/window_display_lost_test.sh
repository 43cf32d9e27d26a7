#!/usr/bin/env bash
# A program in a window whose X server goes away ends with a message and status 1.
set -uo pipefail
bin=$1 data=$2 work=$3
mkdir -p "$work"
display=:$((200 + RANDOM % 500))
Xvfb "$display" -screen 0 800x600x24 -nolisten tcp >/dev/null 2>&1 &
server=$!
trap 'kill $server 2>/dev/null' EXIT
for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X${display#:}" ] && break; sleep 0.1; done
DISPLAY=$display "$bin/ripple" --data "$data" >"$work/out.txt" 2>"$work/err.txt" &
pid=$!
sleep 2
kill -0 $pid 2>/dev/null || { echo "ripple did not start in the window"; cat "$work/err.txt"; exit 1; }
kill $server; wait $server 2>/dev/null
timeout 10 tail --pid=$pid -f /dev/null || { echo "ripple went on without its display"; kill -9 $pid; exit 1; }
status=0; wait $pid || status=$?
[ $status -eq 1 ] || { echo "exit status $status, not 1"; cat "$work/err.txt"; exit 1; }
grep -q "connection to the display was lost" "$work/err.txt" || { echo "no message:"; cat "$work/err.txt"; exit 1; }
echo ok
