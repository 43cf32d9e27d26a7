#!/usr/bin/env bash
# Makes the README's stills (docs/stills/NAME.png) from the default data with
# the host's own --screenshot. Run it after changing an effect, then commit
# the pictures.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"

ensure_packages "${BUILD_PACKAGES[@]}"
build "$ROOT/build" -DCMAKE_BUILD_TYPE=Release
out="$ROOT/docs/stills"
mkdir -p "$out"

# NAME FRAMES [KEYS]: the screen as it stands when frame FRAMES+1 begins.
still() {
    local name=$1 frames=$2 keys=${3:-}
    "$ROOT/build/bin/$name" --headless --fps 0 --frames "$frames" ${keys:+--keys "$keys"} \
        --data "$ROOT/build/data" --screenshot "$out/$name.png"
    echo "docs/stills/$name.png ($(stat -c %s "$out/$name.png") bytes)"
}

still burrow_a 150
still burrow_b 150
still barrel_a 40
still barrel_b 40
still barrel_c 60
still ripple 220 space
still seraph 60
still globe_bump 90 "2:+,4:+,6:+,8:+"
still scanfield 90
still orbtrace 120
still orbtrace_fx 250
