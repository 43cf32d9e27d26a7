#!/usr/bin/env bash
# ./run.sh [PROGRAM] [options]: builds (installing what Debian packages are
# missing) and runs PROGRAM on the default data. Without PROGRAM (or with
# --gallery) it runs the gallery of all eleven; --list says what each shows
# and its keys; --new NAME writes a new effect from the template; --watch
# PROGRAM runs it in a window and, at each save of a file of its effect
# folder, rebuilds it and starts it again where its window was. The options
# may come before or after PROGRAM, in any order.
# MODE13_RUN_DRY=BUILD_DIR (the tests): no build; the programs of BUILD_DIR;
# the command is printed, one argument a line, instead of run.
set -euo pipefail
# --new NAME (or --new=NAME): a new effect's folder from the template; nothing is built.
case ${1:-} in
--new) exec "$(dirname "${BASH_SOURCE[0]}")/scripts/new_effect.sh" "${@:2}" ;;
--new=*) exec "$(dirname "${BASH_SOURCE[0]}")/scripts/new_effect.sh" "${1#--new=}" "${@:2}" ;;
esac
source "$(dirname "${BASH_SOURCE[0]}")/scripts/setup.sh"

if [ -n "${MODE13_RUN_DRY:-}" ]; then
    build_dir=$MODE13_RUN_DRY
else
    ensure_packages "${BUILD_PACKAGES[@]}"
    build_dir=$ROOT/build
    build "$build_dir" -DCMAKE_BUILD_TYPE=Release
fi
bin=$build_dir/bin

programs() { "$bin/mode13-list" "$@"; }
names=$(programs --names)

# The options, as the programs' and the gallery's --help show them ("--name"
# at the start of a line or in brackets), and those of them that take a value.
helps=$({ "$bin/$(head -n 1 <<<"$names")" --help; "$bin/mode13-gallery" --help; })
all_options=$(grep -oE -- '(^ *|\[|, )--[a-z-]+' <<<"$helps" | grep -oE -- '--[a-z-]+' | sort -u)
value_options=$(grep -oE -- '(^ *|\[)--[a-z-]+ [^ ]' <<<"$helps" | grep -oE -- '--[a-z-]+' | sort -u)

usage() {
    echo "usage: ./run.sh [PROGRAM] [options]   (options before or after PROGRAM, in any order)"
    echo "       ./run.sh --list                (the programs, what they show, their keys)"
    echo "       ./run.sh PROGRAM --help        (the host options of every program)"
    echo "       ./run.sh --new NAME            (a new effect NAME/ from the template)"
    echo "       ./run.sh --watch PROGRAM       (rebuilt and restarted in place at each save of"
    echo "                                       a file in its folder; Ctrl-C ends it)"
    echo
    echo "Without PROGRAM, or with --gallery, the gallery of all eleven runs, with these options:"
    "$bin/mode13-gallery" --help | sed 's/^/  /'
}

mistake() {
    echo "./run.sh: $1 (see ./run.sh --help)" >&2
    exit 2
}

program= gallery=0 list=0 help=0 watch=0 takes_value=0 operands_only=0
args=()
for arg in "$@"; do
    if [ "$takes_value" = 1 ]; then
        args+=("$arg")
        takes_value=0
        continue
    fi
    if [ "$operands_only" = 0 ]; then
        case $arg in
        --) operands_only=1; continue ;;
        --gallery) gallery=1; continue ;;
        --list) list=1; continue ;;
        --watch) watch=1; continue ;;
        --help | -h) help=1; continue ;;
        --gallery=* | --list=* | --help=* | --watch=*) mistake "${arg%%=*} takes no value: '$arg'" ;;
        -?*)
            name=${arg%%=*}
            grep -qxF -- "$name" <<<"$all_options" || mistake "unknown option '$name'"
            args+=("$arg")
            if [ "$name" = "$arg" ] && grep -qxF -- "$arg" <<<"$value_options"; then takes_value=1; fi
            continue ;;
        esac
    fi
    if [ -n "$program" ] || ! grep -qxF -- "$arg" <<<"$names"; then
        echo "./run.sh: no program '$arg'; the programs are:" >&2
        sed 's/^/  /' <<<"$names" >&2
        exit 2
    fi
    program=$arg
done
[ "$takes_value" = 0 ] || mistake "${args[-1]} needs a value"

if [ "$list" = 1 ]; then
    programs
    exit 0
fi
if [ -n "$program" ] && [ "$gallery" = 1 ]; then
    echo "./run.sh: --gallery runs every program; leave out '$program' or --gallery" >&2
    exit 2
fi
if [ "$watch" = 1 ] && { [ -z "$program" ] || [ "$help" = 1 ]; }; then
    mistake "--watch needs the PROGRAM to watch"
fi
if [ "$help" = 1 ]; then
    if [ -z "$program" ]; then
        usage
        exit 0
    fi
    args+=(--help)
fi

# The default data first, so that a --data of the user's wins.
command=("$bin/${program:-mode13-gallery}" --data "$build_dir/data" ${args[@]+"${args[@]}"})
if [ "$watch" = 1 ]; then
    source "$ROOT/scripts/watch_loop.sh"
    folder=$(effect_folder "$program" "$bin/mode13-list")
    [ -n "$folder" ] || { echo "./run.sh: no folder of the sources makes '$program'" >&2; exit 1; }
fi
if [ -n "${MODE13_RUN_DRY:-}" ]; then
    [ "$watch" = 0 ] || echo "watch ${folder#$ROOT/}"
    printf '%s\n' "${command[@]}"
    exit 0
fi
[ "$watch" = 1 ] || exec "${command[@]}"

# The watch loop. The program reports where its window is; each new build
# opens there.
ensure_packages "${WATCH_PACKAGES[@]}"
place_dir=$(mktemp -d)
place=$place_dir/window
pid=
finish() {
    trap - INT TERM EXIT
    if [ -n "$pid" ]; then kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null || true; fi
    stop_watching
    rm -rf "$place_dir"
}
trap finish EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
start() {
    local at=()
    if [ -s "$place" ]; then at=(--window-at "$(cat "$place")"); fi
    "${command[@]}" --window-report "$place" ${at[@]+"${at[@]}"} &
    pid=$!
}
watch_folder "$folder"
echo "./run.sh: watching ${folder#$ROOT/}/ for $program (Ctrl-C ends)" >&2
start
while next_save; do
    echo "./run.sh: ${SAVED#$ROOT/} changed; building $program ..." >&2
    if ! build_target "$build_dir" "$program"; then
        echo "./run.sh: the build failed; the last good $program goes on" >&2
        continue
    fi
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    echo "./run.sh: restarting $program" >&2
    start
done
