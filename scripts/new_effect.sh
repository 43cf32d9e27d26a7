#!/usr/bin/env bash
# ./run.sh --new NAME: writes the effect folder NAME/ from the template in
# tools/new/template (every "NAME" in its files and file names becomes the
# name). The build finds the folder by itself. A name that cannot be a
# program here gets one line naming it and why, status 2, and nothing is
# written. MODE13_NEW_ROOT: the tree to write into (the tests' copies).
set -euo pipefail

root=${MODE13_NEW_ROOT:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)}
template=$root/tools/new/template

usage() {
    echo "usage: ./run.sh --new NAME"
    echo "Writes a new effect, NAME/, from the template: its code, catalog entry, test and page."
    echo "NAME: lower case letters, digits and '_', starting with a letter; not a name the tree uses."
}
refuse() {
    echo "./run.sh --new: $1" >&2
    exit 2
}

case $# in
0) refuse "needs the new effect's NAME (see ./run.sh --help)" ;;
1) ;;
*) refuse "takes one NAME: '$*'" ;;
esac
case $1 in
--help | -h) usage; exit 0 ;;
esac
name=$1

# ---- The name's form ----
[ -n "$name" ] || refuse "the name is empty"
[[ $name != *[A-Z]* ]] || refuse "'$name' is not lower case (program names are: try '${name,,}')"
[[ $name =~ ^[a-z_][a-z0-9_]*$ ]] ||
    refuse "'$name' is not a C++ identifier (letters a-z, digits and '_', not starting with a digit)"
[[ $name != _* && $name != *__* ]] ||
    refuse "'$name' is reserved in C++ (a leading '_' or a '__' is the compiler's)"
keywords=" alignas alignof and and_eq asm auto bitand bitor bool break case catch char char8_t char16_t
 char32_t class compl concept const consteval constexpr constinit const_cast continue co_await co_return
 co_yield decltype default delete do double dynamic_cast else enum explicit export extern false float for
 friend goto if inline int long mutable namespace new noexcept not not_eq nullptr operator or or_eq private
 protected public register reinterpret_cast requires return short signed sizeof static static_assert
 static_cast struct switch template this thread_local throw true try typedef typeid typename union unsigned
 using virtual void volatile wchar_t while xor xor_eq "
! tr -s ' \n' '\n\n' <<<"$keywords" | grep -qxF -- "$name" || refuse "'$name' is a C++ keyword"

# ---- Names the tree already uses ----
# in_sources PATTERN FIND-TESTS...: the lines matching PATTERN (grep -E,
# only the match) in the tree's own files of that kind, not in the builds'
# folders, hidden ones or the npm packages.
in_sources() {
    local pattern=$1
    shift
    (cd "$root" && find . \( -path './build*' -o -path './.*' -o -name node_modules \) -prune -o \
        -type f \( "$@" \) -print0 | xargs -0 -r grep -hoE -- "$pattern" || true)
}
[ ! -e "$root/$name" ] && [ ! -L "$root/$name" ] || refuse "'$name' is taken: $root/$name exists"
case $name in
build | captures) refuse "'$name' is taken: the scripts write $name/ at the top of the tree" ;;
all | clean | help | install | package | test) refuse "'$name' is taken: CMake keeps the target '$name' for itself" ;;
mode13*) refuse "'$name' is taken: names starting with mode13 are the project's own" ;;
esac
# Programs, by their catalog entries.
if [ -n "$(in_sources "\.name = \"$name\"" -name catalog.inc -o -name catalog.h)" ]; then
    refuse "'$name' is taken: it is a program already (./run.sh --list)"
fi
# The targets the folder adds (NAME, NAME_program, NAME_test, NAME_threads in
# the browser build) against those of every CMake file.
targets=$(in_sources '(add_executable|add_library|mode13_test|mode13_program)\( *[A-Za-z0-9_.-]+' \
    -name CMakeLists.txt -o -name '*.cmake' | sed -E 's/.*\( *//' | sort -u)
for target in "$name" "${name}_program" "${name}_test" "${name}_threads"; do
    if grep -qxF -- "$target" <<<"$targets"; then
        refuse "'$name' is taken: the build has a target '$target' already"
    fi
done
# The browser site's own files (NAME.js and NAME.html sit beside them).
for file in "$root"/web/*.js "$root"/web/*.html; do
    [ "$(basename "${file%.*}")" != "$name" ] || refuse "'$name' is taken: the browser pages have ${file#$root/} already"
done
# The effect is namespace NAME with void run_NAME() beside it, at the top
# level of its sources and of the program lists: no namespace of the code,
# nor a name the C, C++ or test libraries declare there, may clash with them.
if [ -n "$(in_sources "^ *namespace $name\b" -name '*.h' -o -name '*.cpp' -o -name '*.in' -o -name '*.cmake')" ]; then
    refuse "'$name' is taken: it is a namespace of the code already"
fi
# The compiler and the libraries' headers for the probe below, as for a build.
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"
ensure_packages "${BUILD_PACKAGES[@]}"
probe=$(mktemp -d)
trap 'rm -rf "$probe"' EXIT
# The catalog as the build gathers it (common/effects.cmake), with this entry.
cat >"$probe/catalog_parts.h" <<EOF
#pragma once
namespace catalog_parts {
inline constexpr ProgramInfo $name[] = {{.name = "$name"}};
}
inline constexpr auto catalog = CatalogGatherer<1>{}.add(catalog_parts::$name, "$name").sorted();
EOF
{
    for header in algorithm array cmath cstdint cstdio cstdlib cstring filesystem numbers span string \
        vector gtest/gtest.h benchmark/benchmark.h display.h host_services.h numbers.h picture.h paths.h \
        test_support.h; do
        echo "#include <$header>"
    done
    echo "namespace $name { int probe; }"
    echo "void run_$name();"
    echo "void (*probe)() = run_$name;"
    echo "int probe_value() { return $name::probe; }"
} >"$probe/probe.cpp"
if ! why=$("${CXX:-c++}" -std=c++20 -fsyntax-only -I "$probe" -I "$root/common" -I "$root/common/host" \
    -I "$root/programs" -I "$root/tests/support" -DMODE13_BIN_DIR=\"\" -DMODE13_DATA_DIR=\"\" \
    "$probe/probe.cpp" 2>&1); then
    first=$(grep -m1 -E 'error' <<<"$why" | sed -E 's/^[^ ]*: (fatal )?error: //')
    refuse "'$name' is taken: it clashes with a name the libraries or the project declare (${first:-$why})"
fi

# ---- The folder: written beside, then renamed into place whole ----
[ -d "$template" ] || { echo "./run.sh --new: the template $template is missing" >&2; exit 1; }
staging=$(mktemp -d "$root/.new-$name.XXXXXX")
trap 'rm -rf "$probe" "$staging"' EXIT
(cd "$template" && find . -type f) | while IFS= read -r file; do
    to=$staging/${file//NAME/$name}
    mkdir -p "$(dirname "$to")"
    sed "s/NAME/$name/g" "$template/$file" >"$to"
done
mv -T "$staging" "$root/$name"
trap 'rm -rf "$probe"' EXIT

echo "Wrote $name/:"
(cd "$root" && find "$name" -type f | sort | sed 's/^/  /')
echo "Next:"
printf '  %-28s %s\n' "./run.sh $name" "run it in a window (any key shows the rate, a second ends it)" \
    "./run.sh --watch $name" "run it, rebuilt and restarted in place on every save" \
    "./run.sh --gallery" "the gallery, $name last" \
    "./web.sh" "the browser pages, $name's among them"
echo "See docs/write-an-effect.md."
