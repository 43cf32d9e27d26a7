#!/usr/bin/env bash
# Makes the README's and the effect pages' stills from the default data: each
# effect 4:3 as a VGA monitor showed it (FOLDER/docs/stills/NAME.png, 640x480
# in the sharp look, drawn by the host's own recording of that size) and its
# exact 320x200 screen (FOLDER/docs/stills/exact/NAME.png, the host's
# --screenshot), FOLDER its effect's folder. Run it
# after changing an effect, then commit the pictures.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"

ensure_packages "${BUILD_PACKAGES[@]}" ffmpeg
build "$ROOT/build" -DCMAKE_BUILD_TYPE=Release
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Every program of the catalog (mode13-list --tsv), with the keys it needs to
# reach its frames: the screen as it stands when its still's frame + 1
# begins, with the still's own keys after the start keys.
while IFS= read -r line; do
    name=$(cut -f1 <<<"$line")
    keys=$(cut -f4 <<<"$line")
    frames=$(cut -f8 <<<"$line")
    extra=$(cut -f9 <<<"$line")
    folder=$(cut -f12 <<<"$line")
    out="$ROOT/$folder/docs/stills"
    mkdir -p "$out/exact"
    [ -n "$extra" ] && keys=${keys:+$keys,}$extra
    # The lossless recording's last frame is the screen the screenshot holds.
    "$ROOT/build/bin/$name" --headless --fps 0 --frames "$frames" ${keys:+--keys "$keys"} \
        --data "$ROOT/build/data" --screenshot "$out/exact/$name.png" \
        --record "$work/$name.mkv" --record-size 640x480 --record-look sharp </dev/null >/dev/null
    ffmpeg -nostdin -loglevel error -y -sseof -1 -i "$work/$name.mkv" -update 1 -pix_fmt rgb24 \
        -flags +bitexact -fflags +bitexact "$out/$name.png"
    echo "$folder/docs/stills/$name.png ($(stat -c %s "$out/$name.png") bytes)," \
         "$folder/docs/stills/exact/$name.png ($(stat -c %s "$out/exact/$name.png") bytes)"
done < <("$ROOT/build/bin/mode13-list" --tsv)
