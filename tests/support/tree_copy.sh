#!/usr/bin/env bash
# tree_copy.sh SOURCE DEST [TARGET...]: copies the tree at SOURCE (the files
# git knows of, as they are now, and new ones it does not ignore) to DEST, for
# a test that changes sources; with TARGETs, also configures DEST/build as
# run.sh does (Release; no tests, no benchmarks) and builds only those.
# With ccache installed the copies compile through it, their paths taken
# from DEST, so one copy's objects serve the next one's.
set -euo pipefail
[ $# -ge 2 ] || { echo "usage: tree_copy.sh SOURCE DEST [TARGET...]" >&2; exit 2; }
source=$1 dest=$2
shift 2
[ -d "$source" ] || { echo "tree_copy.sh: no folder $source" >&2; exit 1; }
mkdir -p "$dest"
[ -z "$(ls -A "$dest")" ] || { echo "tree_copy.sh: $dest is not empty" >&2; exit 1; }

if git -C "$source" rev-parse --show-toplevel >/dev/null 2>&1; then
    # Files deleted in the work tree but not yet in the index are left out.
    (cd "$source" && git ls-files -z --cached --others --exclude-standard |
        while IFS= read -r -d '' file; do [ -e "$file" ] && printf '%s\0' "$file"; done |
        tar --null -T - -cf -) | tar -xf - -C "$dest"
else
    # An exported tree: everything but the builds.
    (cd "$source" && tar --exclude='./build*' -cf - .) | tar -xf - -C "$dest"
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
