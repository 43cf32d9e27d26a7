#!/usr/bin/env bash
# new_effect_names_test.sh SOURCE WORK: ./run.sh --new on a copy of the tree
# in WORK (in the build's folder, as the copies of the other tests are). Each
# name that cannot be a new effect gets one line naming it and why, status 2,
# and leaves the tree as it was; a good name writes its folder, with every
# NAME of the template replaced, and is then taken itself.
set -euo pipefail
source=$1 work=$2
rm -rf "$work"
mkdir -p "$work"
"$source/tests/support/tree_copy.sh" "$source" "$work/tree"
cd "$work/tree"
touch notes  # a file at the top of the tree, as a name
failed=0
fail() { echo "FAILED: $*"; failed=1; }
listing() { find . -path ./.git -prune -o -print | sort; }

# NAME|what the message says (an extended regular expression)
cases=(
    "|the name is empty"
    "Glow|'Glow' is not lower case"
    "9lives|'9lives' is not a C\+\+ identifier"
    "my-fx|'my-fx' is not a C\+\+ identifier"
    "my fx|'my fx' is not a C\+\+ identifier"
    "class|'class' is a C\+\+ keyword"
    "xor_eq|'xor_eq' is a C\+\+ keyword"
    "_fx|'_fx' is reserved in C\+\+"
    "a__b|'a__b' is reserved in C\+\+"
    "scanfield|'scanfield' is taken: .*/scanfield exists"
    "notes|'notes' is taken: .*/notes exists"
    "captures|'captures' is taken: the scripts write captures/"
    "burrow_a|'burrow_a' is taken: it is a program already"
    "scanfield_test|'scanfield_test' is taken: the build has a target 'scanfield_test'"
    "machine|'machine' is taken: the build has a target 'machine_test'"
    "all|'all' is taken: CMake keeps the target 'all'"
    "mode13_fx|'mode13_fx' is taken: names starting with mode13"
    "index|'index' is taken: the browser pages have web/index.html"
    "looks|'looks' is taken: it is a namespace of the code"
    "sin|'sin' is taken: it clashes with a name"
    "stored|'stored' is taken: it clashes with a name"
)
before=$(listing)
for case in "${cases[@]}"; do
    name=${case%%|*} want=${case#*|}
    status=0
    ./run.sh --new "$name" >"$work/out" 2>"$work/err" || status=$?
    [ "$status" = 2 ] || fail "'$name': status $status, not 2"
    [ "$(wc -l <"$work/err")" = 1 ] || fail "'$name': not one line: $(cat "$work/err")"
    grep -qE -- "^\./run\.sh --new: $want" "$work/err" || fail "'$name': '$(cat "$work/err")' does not say '$want'"
    [ ! -s "$work/out" ] || fail "'$name': wrote to standard output: $(cat "$work/out")"
    [ "$(listing)" = "$before" ] || fail "'$name': the tree changed: $(diff <(echo "$before") <(listing) | head -5)"
done
# The command line itself.
for args in "" "one two" "--new=one two"; do
    status=0
    # shellcheck disable=SC2086
    ./run.sh --new $args >/dev/null 2>"$work/err" || status=$?
    [ "$status" = 2 ] || fail "--new $args: status $status, not 2"
    grep -qE "needs the new effect's NAME|takes one NAME" "$work/err" || fail "--new $args: $(cat "$work/err")"
done
[ "$(listing)" = "$before" ] || fail "a bad command line changed the tree"

# A good name, both ways of giving it.
for form in "--new sparkle" "--new=glint"; do
    name=${form#--new[ =]}
    # shellcheck disable=SC2086
    ./run.sh $form >"$work/out" 2>"$work/err" || fail "$form: status $?: $(cat "$work/err")"
    want="$name/${name}.cpp $name/${name}.h $name/${name}_bench.cpp $name/${name}_explain.cpp $name/CMakeLists.txt
          $name/catalog.inc $name/docs/${name}.md $name/tests/CMakeLists.txt $name/tests/${name}_test.cpp"
    [ "$(find "$name" -type f | sort)" = "$(tr -s ' \n' '\n' <<<"$want" | grep . | sort)" ] ||
        fail "$form wrote: $(find "$name" -type f | sort | tr '\n' ' ')"
    ! grep -rn NAME "$name" || fail "$form left a NAME in its files"
    grep -q "\.name = \"$name\"" "$name/catalog.inc" || fail "$form: the catalog entry is not $name's"
    grep -q "^void run_$name()" "$name/$name.cpp" || fail "$form: no run_$name in $name/$name.cpp"
    grep -q "Wrote $name/" "$work/out" || fail "$form said: $(cat "$work/out")"
    status=0
    ./run.sh --new "$name" 2>"$work/err" >/dev/null || status=$?
    [ "$status" = 2 ] && grep -q "'$name' is taken" "$work/err" || fail "$name again: status $status, $(cat "$work/err")"
done
[ -z "$(find . -maxdepth 1 -name '.new-*')" ] || fail "a staging folder was left behind"
[ $failed = 0 ] && echo "--new: ${#cases[@]} bad names refused with nothing written; sparkle and glint written"
exit $failed
