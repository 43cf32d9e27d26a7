#!/usr/bin/env bash
# Headless recordings are the program's own time, not the machine's: the
# same command twice writes the same bytes (MP4, MKV, GIF; burrow_a reads
# no clock, scanfield paces itself by it), and 700 frames play 10.000 s.
set -euo pipefail
bin=$1 data=$2 work=$3
rm -rf "$work"
mkdir -p "$work"
cd "$work"
for run in 1 2; do
    for format in mp4 mkv gif; do
        "$bin/burrow_a" --headless --frames 40 --data "$data" --record "burrow-$run.$format" 2>/dev/null
        "$bin/scanfield" --headless --frames 40 --record "scanfield-$run.$format" 2>/dev/null
    done
done
for program in burrow scanfield; do
    for format in mp4 mkv gif; do
        first=$(md5sum <"$program-1.$format") second=$(md5sum <"$program-2.$format")
        [ "$first" = "$second" ] || { echo "FAIL: $program's two $format files differ"; exit 1; }
        echo "$program.$format: ${first%% *} twice"
    done
done

# Ten seconds at 70 frames a second, in each format's own duration.
for format in mp4 gif; do
    "$bin/barrel_a" --headless --frames 700 --data "$data" --record "ten.$format" --record-size 320x200 2>/dev/null
    duration=$(ffprobe -v error -show_entries format=duration -of csv=p=0 "ten.$format")
    [ "$duration" = "10.000000" ] || { echo "FAIL: 700 frames of $format last $duration s, not 10.000000"; exit 1; }
    echo "ten.$format: $duration s"
done
