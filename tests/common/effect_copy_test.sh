#!/usr/bin/env bash
# effect_copy_test.sh SOURCE WORK: an effect is its folder. In a copy of the
# tree, scanfield's folder copied as testfx and seraph's as testfy, every name
# inside renamed and no other file touched, give programs that build, draw
# the same frames as their originals, and appear in mode13-list, the
# gallery, ctest -N, the benchmarks and mode13-explain.
set -euo pipefail
source=$1 work=$2
rm -rf "$work"
mkdir -p "$work"
"$source/tests/support/tree_copy.sh" "$source" "$work/src"
cd "$work/src"

# copy_effect FROM TO: FROM/ copied as TO/, its names (files and text,
# lower case and capitalised) renamed; KEEP: words that stay (data files).
copy_effect() {
    local from=$1 to=$2 keep=${3:-}
    cp -r "$from" "$to"
    find "$to" -depth -name "*$from*" | while read -r path; do
        mv "$path" "$(dirname "$path")/$(basename "$path" | sed "s/$from/$to/g")"
    done
    local From=${from^} To=${to^}
    find "$to" -type f \( -name '*.cpp' -o -name '*.h' -o -name '*.inc' -o -name '*.txt' -o -name '*.md' \) -print0 |
        xargs -0 sed -i "s/$from/$to/g; s/$From/$To/g${keep:+; s/$to$keep/$from$keep/g}"
}
copy_effect scanfield testfx
copy_effect seraph testfy .PKQ

source "$source/tests/support/effect_checks.sh"
failed=0
fail() { echo "FAILED: $*"; failed=1; }
build_copy testfx testfy scanfield seraph testfx_test testfy_test
bin=build/bin data=build/data

# The same frames as the originals: the screen after 1 and 40 frames.
for pair in "scanfield testfx" "seraph testfy"; do
    set -- $pair
    for frames in 1 40; do
        for name in "$1" "$2"; do
            rm -f "$work/$name.png"
            "$bin/$name" --headless --fps 0 --frames $frames --data "$data" --screenshot "$work/$name.png" \
                >"$work/$name.log" 2>&1 || { cat "$work/$name.log"; fail "$name --frames $frames"; }
        done
        cmp -s "$work/$1.png" "$work/$2.png" || fail "$2 after $frames frames differs from $1"
    done
    # Their own tests, renamed, pass: the originals' reference frames.
    "$bin/${2}_test" >"$work/${2}_test.log" 2>&1 || { tail -n 30 "$work/${2}_test.log"; fail "${2}_test"; }
done

listed_everywhere testfx TestfxStartUp TestfxFrame
listed_everywhere testfy TestfyFrame
in_the_gallery testfx testfy
[ $failed = 0 ] && echo "testfx and testfy: built, the same frames, listed everywhere"
exit $failed
