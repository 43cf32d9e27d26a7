#!/usr/bin/env bash
# ./run.sh [PROGRAM] [host options]: builds (installing what Debian packages
# are missing) and runs PROGRAM on the default data. Without PROGRAM it runs
# the gallery of all eleven; --list says what each shows and its keys.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/scripts/setup.sh"

ensure_packages "${BUILD_PACKAGES[@]}"
build "$ROOT/build" -DCMAKE_BUILD_TYPE=Release

programs() { "$ROOT/build/bin/mode13-list" "$@"; }

case "${1:-}" in
"" | --gallery | --headless | --seconds | --frames | --captures | --fps)
    [ "${1:-}" = --gallery ] && shift
    exec "$ROOT/build/bin/mode13-gallery" --data "$ROOT/build/data" "$@" ;;
--list) programs; exit 0 ;;
--help | -h)
    echo "usage: ./run.sh [PROGRAM] [host options]   (no PROGRAM: the gallery of all eleven)"
    echo "       ./run.sh --list                     (the programs, what they show, their keys)"
    echo "       ./run.sh PROGRAM --help             (the host options)"
    exit 0 ;;
-*) echo "usage: ./run.sh [PROGRAM] [host options]  (./run.sh --list for the programs)" >&2; exit 2 ;;
esac
program=$1; shift
if [ ! -x "$ROOT/build/bin/$program" ] || ! programs --names | grep -qx "$program"; then
    echo "./run.sh: no program '$program'; the programs are:" >&2
    programs --names | sed 's/^/  /' >&2
    exit 2
fi
# The default data first, so that a --data of the user's wins.
exec "$ROOT/build/bin/$program" --data "$ROOT/build/data" "$@"
