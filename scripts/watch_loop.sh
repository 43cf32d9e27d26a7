# Shared by run.sh --watch and web.sh --watch: the effect folder of a
# program, and its saves as they happen (inotifywait, from inotify-tools).
# Sourced after setup.sh, not run.

# effect_folder NAME LIST: the effect folder of the program NAME, from the
# catalog as LIST (mode13-list) gives it; nothing when it has none.
effect_folder() {
    local folder
    folder=$("$2" --tsv | awk -F'\t' -v name="$1" '$1 == name { print $12 }')
    [ -n "$folder" ] && [ -d "$ROOT/$folder" ] && echo "$ROOT/$folder"
    return 0
}

# watch_folder DIR: watches DIR and the folders in it from now on; the saves
# are then read with next_save. Editors' swap and backup files (.name.swp,
# name~, vim's probe 4913) are no saves.
watch_folder() {
    coproc SAVES { exec inotifywait -m -r -e close_write,moved_to,create,delete,move_self \
        --exclude '(^|/)(\.[^/]*|[^/]*~|4913)$' --format '%w%f' "$1" 2>&1; }
    local line
    # Its first lines say when the watches are in place: no save is missed after.
    while IFS= read -r -u "${SAVES[0]}" line; do
        case $line in
        "Watches established.") return 0 ;;
        "Setting up watches."*) ;;
        *) echo "$line" >&2; return 1 ;;
        esac
    done
    echo "inotifywait could not watch $1" >&2
    return 1
}

# next_save: waits for a save in the watched folder and returns once the
# burst it is part of (an editor writes a file in several steps) has passed.
# SAVED is then the file that changed last (the one renamed into place when
# an editor writes a temporary file first). Not a command substitution: a
# subshell has no coprocess's descriptors.
next_save() {
    local next
    IFS= read -r -u "${SAVES[0]}" SAVED || { echo "inotifywait ended" >&2; return 1; }
    while IFS= read -r -t 0.2 -u "${SAVES[0]}" next; do SAVED=$next; done
}

# stop_watching: ends the inotifywait of watch_folder.
stop_watching() {
    if [ -n "${SAVES_PID:-}" ]; then kill "$SAVES_PID" 2>/dev/null || true; fi
}

# build_target DIR TARGET...: builds those targets alone, quietly; on failure
# shows the compiler's messages (the build's own progress lines left out) and
# fails.
build_target() {
    local dir=$1 log=$1/watch-build.log
    shift
    if cmake --build "$dir" -j "$JOBS" --target "$@" >"$log" 2>&1; then return 0; fi
    grep -vE '^(\[ *[0-9]+%\]|gmake|make)' "$log" >&2 || true
    return 1
}
