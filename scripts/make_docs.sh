#!/usr/bin/env bash
# Makes the pictures of the effects' pages (FOLDER/docs/NAME/*.png) from the
# default data with mode13-explain, which draws each program's own tables
# after its start-up, and writes the measured figures of the pages and the
# README from the last ./bench.sh (bench/results.json). Run it after changing
# an effect or benchmarking, then commit them.
# --check [BIN_DIR]: writes nothing; fails, naming them, when a page or the
# README does not say what bench/results.json says (the programs are those of
# BIN_DIR/mode13-list, default build/bin).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"

figures() {
    python3 "$ROOT/scripts/bench_pages.py" "$ROOT/bench/results.json" "$ROOT" "$1/mode13-list" "${@:2}"
}
if [ "${1:-}" = --check ]; then
    [ $# -le 2 ] || { echo "usage: scripts/make_docs.sh [--check [BIN_DIR]]" >&2; exit 2; }
    figures "${2:-$ROOT/build/bin}" --check
    exit
fi
[ $# -eq 0 ] || { echo "usage: scripts/make_docs.sh [--check [BIN_DIR]]" >&2; exit 2; }

ensure_packages "${BUILD_PACKAGES[@]}"
build "$ROOT/build" -DCMAKE_BUILD_TYPE=Release
figures "$ROOT/build/bin"
while IFS= read -r line; do
    name=$(cut -f1 <<<"$line")
    out="$ROOT/$(cut -f12 <<<"$line")/docs/$name"
    rm -rf "$out"
    "$ROOT/build/bin/mode13-explain" "$name" "$out" --data "$ROOT/build/data" </dev/null
done < <("$ROOT/build/bin/mode13-list" --tsv)

# The README's own-pictures example: the day and the night Earth of Debian's
# xplanet-images, converted (the night one by its darkness) and running.
images=/usr/share/xplanet/images
own="$ROOT/docs/own"
mkdir -p "$own"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for side in earth night; do
    cp -r "$ROOT/build/data" "$work/$side"
    "$ROOT/build/bin/mode13-convert" globe_bump "$images/$side.jpg" "$work/$side" </dev/null
    "$ROOT/build/bin/globe_bump" --headless --fps 0 --frames 90 --keys "2:+,4:+,6:+,8:+,10:+,12:+,14:+,16:+" \
        --data "$work/$side" --screenshot "$own/globe_$side.png" </dev/null
    echo "docs/own/globe_$side.png"
done
