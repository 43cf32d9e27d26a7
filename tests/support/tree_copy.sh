#!/usr/bin/env bash
# tree_copy.sh SOURCE DEST [TARGET...]: copies the project's files (git's
# tracked files and the new ones it does not ignore; no build folders) from
# SOURCE into DEST, for tests that change a tree or build one of their own.
# With TARGETs, also configures DEST/build as run.sh does (Release; no tests,
# no benchmarks) and builds only those. With ccache installed the copy
# compiles through it, its paths taken from DEST, so one copy's objects serve
# the next one's.
set -euo pipefail
[ $# -ge 2 ] || { echo "usage: tree_copy.sh SOURCE DEST [TARGET...]" >&2; exit 2; }
source=$1 dest=$2
shift 2
mkdir -p "$dest"
if git -C "$source" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    # Files deleted but not yet committed are left out.
    (cd "$source" && git ls-files -z --cached --others --exclude-standard |
        xargs -0 sh -c 'for f; do [ -e "$f" ] && printf "%s\0" "$f"; done' sh |
        tar --null -T - -cf -) | tar -C "$dest" -xf -
else
    tar -C "$source" --exclude='./build*' --exclude='node_modules' -cf - . | tar -C "$dest" -xf -
fi

[ $# -gt 0 ] || exit 0
build=$dest/build
mkdir -p "$build"
launcher=()
if command -v ccache >/dev/null; then
    # Every later build of the copy (run.sh's too) compiles the same way.
    ccache="env;CCACHE_BASEDIR=$dest;CCACHE_NOHASHDIR=1;ccache"
    launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER="$ccache" -DCMAKE_C_COMPILER_LAUNCHER="$ccache")
fi
cmake -S "$dest" -B "$build" -DCMAKE_BUILD_TYPE=Release -DMODE13_TESTS=OFF -DMODE13_BENCH=OFF \
    ${launcher[@]+"${launcher[@]}"} >"$build/configure.log" 2>&1 || { cat "$build/configure.log" >&2; exit 1; }
cmake --build "$build" -j "${JOBS:-8}" --target "$@" >"$build/build.log" 2>&1 ||
    { tail -n 60 "$build/build.log" >&2; echo "tree_copy.sh: building $* failed" >&2; exit 1; }
