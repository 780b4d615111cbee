#!/usr/bin/env bash
# Builds and runs every test: the normal build, then the suite under AddressSanitizer and
# UndefinedBehaviorSanitizer, then the threaded tests under ThreadSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/deps.sh

jobs="$(nproc)"
# The compiler cache lives in the user's cache folder (the temporary folder may be a small RAM
# disk, and the tests' home goes with each run), capped at what the three builds need. Entries
# leave out the build folder, so that a second clone reuses them rather than adding its own.
export CCACHE_DIR="${CCACHE_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/brimel-ccache}" CCACHE_BASEDIR="$PWD"
export CCACHE_NOHASHDIR=1
export CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-2G}"
# Tests never see the real home folder, and every temporary file or folder a test makes (also
# one an aborted test leaves behind) goes with the run. The temporary folder sits beside the home
# folder, not in it, so that a test's temporary paths never read as paths in the home folder.
run_folder="$(mktemp -d)"
trap 'rm -rf "$run_folder"' EXIT
test_home="$run_folder/home"
mkdir -p "$test_home" "$run_folder/tmp"
export HOME="$test_home" XDG_CONFIG_HOME="$test_home/.config" TMPDIR="$run_folder/tmp"

# Tests that write files fail when the disk is full: each run says how much room was left.
report_space() {
    echo "Free space before the tests in $1:"
    df -h --output=avail,target "$PWD" "$TMPDIR" "$CCACHE_DIR" | awk '!seen[$0]++'
    # Another build may add or drop cache files while they are counted: a figure is enough.
    du -sh "$1" "$CCACHE_DIR" 2>/dev/null || true
}

run_suite() {
    local dir="$1" type="$2" sanitize="$3" filter="$4"
    cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE="$type" -DBRIMEL_BUILD_TESTS=ON \
          -DBRIMEL_SANITIZE="$sanitize" -DBRIMEL_TEST_HOME="$test_home"
    cmake --build "$dir" -j "$jobs"
    report_space "$dir"
    xvfb-run -a -s "-screen 0 1920x1080x24 -noreset" \
        ctest --test-dir "$dir" --output-on-failure -j "$jobs" --timeout 600 $filter
}

# The normal suite also runs the hosted editor's keys tests a second time under a window manager
# (tests labelled window-manager, each on a display of its own through tools/with-wm.sh); the
# sanitizer builds leave that second run out.
run_suite build-tests RelWithDebInfo "" ""

if [ "${BRIMEL_SANITIZERS:-1}" = 1 ]; then
    export ASAN_OPTIONS="detect_leaks=0:abort_on_error=1" UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
    run_suite build-asan Debug "address,undefined" "-LE benchmark|window-manager"
    export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1"
    run_suite build-tsan RelWithDebInfo "thread" "-L threads"
fi
