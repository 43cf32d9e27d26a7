#!/usr/bin/env bash
# ./web.sh [--serve [PORT]]: builds all eleven programs for the browser into
# build-web/site (static files: one page per effect and an index), with
# Debian's emscripten; --serve then serves it on 127.0.0.1.
set -euo pipefail

# The command line first: a bad one stops before the long build.
usage() {
    echo "usage: ./web.sh [--serve [PORT]]"
    echo "Builds the browser pages into build-web/site; --serve (or --serve=PORT) then serves"
    echo "them on 127.0.0.1, port PORT (default 8013)."
}
mistake() {
    echo "./web.sh: $1 (see ./web.sh --help)" >&2
    exit 2
}
serve=false port=8013
while [ $# -gt 0 ]; do
    case $1 in
    --help | -h) usage; exit 0 ;;
    --help=*) mistake "--help takes no value: '$1'" ;;
    --serve=*) serve=true port=${1#--serve=} ;;
    --serve)
        serve=true
        if [ $# -ge 2 ] && [[ $2 != -* ]]; then port=$2; shift; fi ;;
    --) [ $# -eq 1 ] || mistake "takes no operands: '$2'" ;;
    -?*) mistake "unknown option '${1%%=*}'" ;;
    *) mistake "takes no operands: '$1'" ;;
    esac
    shift
done
if $serve && { ! [[ $port =~ ^[0-9]{1,5}$ ]] || ((10#$port < 1 || 10#$port > 65535)); }; then
    echo "./web.sh: --serve takes a port number from 1 to 65535: '$port'" >&2
    exit 2
fi
port=$((10#$port))

source "$(dirname "${BASH_SOURCE[0]}")/scripts/setup.sh"

ensure_packages "${BUILD_PACKAGES[@]}" emscripten
# The native build makes the data files and the program list.
build "$ROOT/build" -DCMAKE_BUILD_TYPE=Release
export NODE_PATH=/usr/share/nodejs   # emcc's optimiser needs it at -O1 and above
web="$ROOT/build-web"
mkdir -p "$web"
if [ ! -f "$web/CMakeCache.txt" ]; then
    emcmake cmake -S "$ROOT" -B "$web" -DCMAKE_BUILD_TYPE=Release -DMODE13_DATA_DIR="$ROOT/build/data" \
        >"$web/configure.log" 2>&1 || { cat "$web/configure.log" >&2; exit 1; }
fi
echo "Building in build-web ..." >&2
cmake --build "$web" -j "$JOBS" >"$web/build.log" 2>&1 ||
    { tail -n 60 "$web/build.log" >&2; echo "build failed; see $web/build.log" >&2; exit 1; }
python3 "$ROOT/scripts/web_pages.py" "$web/site" "$ROOT/build/bin/mode13-list" "$ROOT"
echo "The pages are in build-web/site (open index.html through a web server)."

if $serve; then
    exec python3 "$ROOT/scripts/web_pages.py" --serve "$web/site" "$port"
fi
