#!/bin/sh
# soak.sh LIST PROGRAM FRAMES [options]: runs PROGRAM (a path) for FRAMES
# frames with the keys its catalog entry needs to reach its frames and its
# long runs' keys after them, read from LIST (mode13-list --tsv), before the
# options; a --keys among the options replaces them. A program that paces itself runs a tenth of FRAMES (at 30
# frames a second, a long run already).
set -eu
list=$1 program=$2 frames=$3
shift 3
name=$(basename "$program")
facts=$("$list" --tsv | awk -F'\t' -v name="$name" '$1 == name { print $7 "\t" $4 "\t" $10 }')
if [ -z "$facts" ]; then
    echo "soak: $name is not in the catalog" >&2
    exit 1
fi
paced=$(printf '%s\n' "$facts" | cut -f1)
keys=$(printf '%s\n' "$facts" | cut -f2)
soak_keys=$(printf '%s\n' "$facts" | cut -f3)
[ -n "$soak_keys" ] && keys=${keys:+$keys,}$soak_keys
[ "$paced" -gt 0 ] && frames=$((frames / 10))
[ -n "$keys" ] && set -- --keys "$keys" "$@"
echo "$program --frames $frames $*"
exec "$program" --frames "$frames" "$@"
