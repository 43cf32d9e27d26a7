#!/usr/bin/env bash
# Makes the pictures of the effects' pages (FOLDER/docs/NAME/*.png) from the
# default data with mode13-explain, which draws each program's own tables
# after its start-up. Run it after changing an effect, then commit them.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"

ensure_packages "${BUILD_PACKAGES[@]}"
build "$ROOT/build" -DCMAKE_BUILD_TYPE=Release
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
