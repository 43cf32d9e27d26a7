#!/usr/bin/env bash
# ./web.sh [--serve [PORT]]: builds all eleven programs for the browser into
# build-web/site (static files: one page per effect and an index), with
# Debian's emscripten; --serve then serves it on 127.0.0.1. --watch PROGRAM
# builds and serves that one page, and at each save of a file of its effect
# folder rebuilds it; the open page then reloads itself.
set -euo pipefail

# The command line first: a bad one stops before the long build.
usage() {
    echo "usage: ./web.sh [--serve [PORT]]"
    echo "       ./web.sh --watch PROGRAM [--serve [PORT]]"
    echo "Builds the browser pages into build-web/site; --serve (or --serve=PORT) then serves"
    echo "them on 127.0.0.1, port PORT (default 8013). --watch builds and serves PROGRAM's page"
    echo "only, rebuilds it at each save of a file in its folder, and the open page reloads"
    echo "itself; Ctrl-C ends it."
}
mistake() {
    echo "./web.sh: $1 (see ./web.sh --help)" >&2
    exit 2
}
serve=false port=8013 watched=
while [ $# -gt 0 ]; do
    case $1 in
    --help | -h) usage; exit 0 ;;
    --help=*) mistake "--help takes no value: '$1'" ;;
    --watch=*)
        watched=${1#--watch=}
        [ -n "$watched" ] || mistake "--watch needs the PROGRAM to watch" ;;
    --watch)
        [ $# -ge 2 ] && [[ $2 != -* ]] || mistake "--watch needs the PROGRAM to watch"
        watched=$2
        shift ;;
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
if [ -n "$watched" ]; then serve=true; fi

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
if [ -z "$watched" ]; then
    echo "Building in build-web ..." >&2
    cmake --build "$web" -j "$JOBS" >"$web/build.log" 2>&1 ||
        { tail -n 60 "$web/build.log" >&2; echo "build failed; see $web/build.log" >&2; exit 1; }
    python3 "$ROOT/scripts/web_pages.py" "$web/site" "$ROOT/build/bin/mode13-list" "$ROOT"
    rm -f "$web/site/"*.version  # a watch's: no page of this build asks for them
    echo "The pages are in build-web/site (open index.html through a web server)."
    if $serve; then
        exec python3 "$ROOT/scripts/web_pages.py" --serve "$web/site" "$port"
    fi
    exit 0
fi

# The watch loop: the one page built, served, and built again at each save.
# The page polls NAME.version, which goes up after each good build.
source "$ROOT/scripts/watch_loop.sh"
"$ROOT/build/bin/mode13-list" --names | grep -qxF -- "$watched" ||
    { echo "./web.sh: no program '$watched'; the programs are:" >&2
      "$ROOT/build/bin/mode13-list" --names | sed 's/^/  /' >&2; exit 2; }
folder=$(effect_folder "$watched" "$ROOT/build/bin/mode13-list")
[ -n "$folder" ] || { echo "./web.sh: no folder of the sources makes '$watched'" >&2; exit 1; }
ensure_packages "${WATCH_PACKAGES[@]}"
targets=("$watched")
# A program with threads has a second build of its page beside the first.
if cmake --build "$web" --target help | grep -qE "^\.\.\. ${watched}_threads\b"; then
    targets+=("${watched}_threads")
fi
version=0
publish() {
    version=$((version + 1))
    python3 "$ROOT/scripts/web_pages.py" "$web/site" "$ROOT/build/bin/mode13-list" "$ROOT" --watch "$watched" "$version"
    echo "$version" >"$web/site/$watched.version.new"
    mv "$web/site/$watched.version.new" "$web/site/$watched.version"
}
echo "Building $watched in build-web ..." >&2
build_target "$web" "${targets[@]}" || { echo "./web.sh: the build of $watched failed" >&2; exit 1; }
publish
server=
finish() {
    trap - INT TERM EXIT
    if [ -n "$server" ]; then kill "$server" 2>/dev/null && wait "$server" 2>/dev/null || true; fi
    stop_watching
}
trap finish EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
python3 "$ROOT/scripts/web_pages.py" --serve "$web/site" "$port" &
server=$!
watch_folder "$folder"
echo "./web.sh: watching ${folder#$ROOT/}/; open http://127.0.0.1:$port/$watched.html (Ctrl-C ends)" >&2
while next_save; do
    echo "./web.sh: ${SAVED#$ROOT/} changed; building $watched ..." >&2
    # The page's facts come from the native catalog: its folder's catalog.inc
    # may be what changed.
    if ! build_target "$ROOT/build" mode13-list || ! build_target "$web" "${targets[@]}"; then
        echo "./web.sh: the build failed; the page keeps the last good build" >&2
        continue
    fi
    publish
    echo "./web.sh: $watched rebuilt; the page reloads" >&2
done
