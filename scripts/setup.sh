# Shared by run.sh, test.sh and bench.sh: Debian packages and the builds.
# Sourced, not run.

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
JOBS=${JOBS:-$(nproc 2>/dev/null || echo 2)}   # build jobs: JOBS when set, else every core

BUILD_PACKAGES=(build-essential cmake pkg-config libsdl2-dev libsdl2-gfx-dev libpng-dev
                libgif-dev libstb-dev libgtest-dev libbenchmark-dev xplanet-images
                libhwy-dev  # Highway: the fast kernels' vector operations (common/lanes.h)
                libgl1 libgl1-mesa-dri  # OpenGL for the crt look, Mesa's software renderer with it
                libavcodec-dev libavformat-dev libavutil-dev  # FFmpeg for the video recordings
                cmark-gfm)  # the browser pages' explanations, from each effect folder's docs/*.md
WATCH_PACKAGES=(inotify-tools)  # run.sh --watch and web.sh --watch see the saves with inotifywait
TEST_PACKAGES=(xvfb xauth xdotool x11-apps clang libclang-rt-14-dev emscripten chromium
               ffmpeg  # ffprobe checks the recordings
               "${WATCH_PACKAGES[@]}")

# Installs the Debian packages that are missing: with apt-get as root,
# otherwise prints the command to run and stops.
ensure_packages() {
    local missing=()
    for package in "$@"; do
        dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" ||
            missing+=("$package")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    if [ "$(id -u)" -eq 0 ]; then
        echo "Installing ${missing[*]} ..." >&2
        export DEBIAN_FRONTEND=noninteractive
        apt-get update -qq >&2 && apt-get install -y -qq "${missing[@]}" >/dev/null ||
            { echo "apt-get could not install ${missing[*]}" >&2; exit 1; }
    else
        echo "These Debian packages are needed; install them and run again:" >&2
        echo "  sudo apt-get install -y ${missing[*]}" >&2
        exit 1
    fi
}

# Node.js and npm for the browser test (any install of them will do).
ensure_node() {
    local missing=()
    command -v node >/dev/null || missing+=(nodejs)
    command -v npm >/dev/null || missing+=(npm)
    [ ${#missing[@]} -eq 0 ] || ensure_packages "${missing[@]}"
}

# build DIR [cmake options...]: configures once, then builds incrementally
# (only the target $BUILD_TARGET when that is set).
# The build's output goes to DIR/build.log and is shown only when it fails.
build() {
    local dir=$1; shift
    mkdir -p "$dir"
    if [ ! -f "$dir/CMakeCache.txt" ] || [ $# -gt 0 ]; then
        cmake -S "$ROOT" -B "$dir" "$@" >"$dir/configure.log" 2>&1 ||
            { cat "$dir/configure.log" >&2; echo "configure failed ($dir)" >&2; exit 1; }
    fi
    echo "Building in ${dir#$ROOT/} ..." >&2
    cmake --build "$dir" -j "$JOBS" ${BUILD_TARGET:+--target "$BUILD_TARGET"} >"$dir/build.log" 2>&1 ||
        { tail -n 60 "$dir/build.log" >&2; echo "build failed; the whole log is $dir/build.log" >&2; exit 1; }
}
