#!/usr/bin/env bash
# Makes the pictures of the effects' pages (docs/effects/NAME/*.png) from the
# default data with mode13-explain, which draws each program's own tables
# after its start-up. Run it after changing an effect, then commit them.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"

ensure_packages "${BUILD_PACKAGES[@]}"
build "$ROOT/build" -DCMAKE_BUILD_TYPE=Release
while IFS= read -r line; do
    name=$(cut -f1 <<<"$line")
    out="$ROOT/docs/effects/$name"
    rm -rf "$out"
    "$ROOT/build/bin/mode13-explain" "$name" "$out" --data "$ROOT/build/data" </dev/null
done < <("$ROOT/build/bin/mode13-list" --tsv)
