#!/usr/bin/env bash
# ./run.sh [PROGRAM] [host options]: builds (installing what Debian packages
# are missing) and runs PROGRAM on the default data. Without PROGRAM it lists
# the programs; --list says what each shows and its keys.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/scripts/setup.sh"

ensure_packages "${BUILD_PACKAGES[@]}"
build "$ROOT/build" -DCMAKE_BUILD_TYPE=Release

programs() { "$ROOT/build/bin/mode13-list" "$@"; }

if [ $# -eq 0 ]; then
    echo "Programs (run one with ./run.sh PROGRAM; ./run.sh --list says more):"
    programs --names | sed 's/^/  /'
    exit 0
fi
case "$1" in
--list) programs; exit 0 ;;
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
