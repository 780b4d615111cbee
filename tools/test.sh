#!/usr/bin/env bash
# Builds and runs every test: the normal build, then the suite under AddressSanitizer and
# UndefinedBehaviorSanitizer, then the threaded tests under ThreadSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/deps.sh

jobs="$(nproc)"
# Tests never see the real home folder.
test_home="$(mktemp -d)"
trap 'rm -rf "$test_home"' EXIT
export HOME="$test_home" XDG_CONFIG_HOME="$test_home/.config"
export CCACHE_DIR="${CCACHE_DIR:-/tmp/brimel-ccache}" CCACHE_BASEDIR="$PWD"

run_suite() {
    local dir="$1" type="$2" sanitize="$3" filter="$4"
    cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE="$type" -DBRIMEL_BUILD_TESTS=ON \
          -DBRIMEL_SANITIZE="$sanitize" -DBRIMEL_TEST_HOME="$test_home"
    cmake --build "$dir" -j "$jobs"
    xvfb-run -a -s "-screen 0 1920x1080x24 -noreset" \
        ctest --test-dir "$dir" --output-on-failure -j "$jobs" --timeout 600 $filter
}

run_suite build-tests RelWithDebInfo "" ""

if [ "${BRIMEL_SANITIZERS:-1}" = 1 ]; then
    export ASAN_OPTIONS="detect_leaks=0:abort_on_error=1" UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
    run_suite build-asan Debug "address,undefined" "-LE benchmark"
    export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1"
    run_suite build-tsan RelWithDebInfo "thread" "-L threads"
fi
