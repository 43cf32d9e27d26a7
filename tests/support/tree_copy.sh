#!/usr/bin/env bash
# tree_copy.sh SOURCE DEST: copies the project's files (git's tracked files
# and the new ones it does not ignore; no build folders) from SOURCE into
# DEST, for tests that change a tree or build one of their own.
set -euo pipefail
source=$1 dest=$2
mkdir -p "$dest"
if git -C "$source" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    # Files deleted but not yet committed are left out.
    (cd "$source" && git ls-files -z --cached --others --exclude-standard |
        xargs -0 sh -c 'for f; do [ -e "$f" ] && printf "%s\0" "$f"; done' sh |
        tar --null -T - -cf -) | tar -C "$dest" -xf -
else
    tar -C "$source" --exclude='./build*' --exclude='node_modules' -cf - . | tar -C "$dest" -xf -
fi
