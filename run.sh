#!/usr/bin/env bash
# ./run.sh [PROGRAM] [options]: builds (installing what Debian packages are
# missing) and runs PROGRAM on the default data. Without PROGRAM (or with
# --gallery) it runs the gallery of all eleven; --list says what each shows
# and its keys; --new NAME writes a new effect from the template. The options may come before or after PROGRAM, in any order.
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
    echo
    echo "Without PROGRAM, or with --gallery, the gallery of all eleven runs, with these options:"
    "$bin/mode13-gallery" --help | sed 's/^/  /'
}

mistake() {
    echo "./run.sh: $1 (see ./run.sh --help)" >&2
    exit 2
}

program= gallery=0 list=0 help=0 takes_value=0 operands_only=0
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
        --help | -h) help=1; continue ;;
        --gallery=* | --list=* | --help=*) mistake "${arg%%=*} takes no value: '$arg'" ;;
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
if [ "$help" = 1 ]; then
    if [ -z "$program" ]; then
        usage
        exit 0
    fi
    args+=(--help)
fi

# The default data first, so that a --data of the user's wins.
command=("$bin/${program:-mode13-gallery}" --data "$build_dir/data" ${args[@]+"${args[@]}"})
if [ -n "${MODE13_RUN_DRY:-}" ]; then
    printf '%s\n' "${command[@]}"
    exit 0
fi
exec "${command[@]}"
