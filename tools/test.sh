#!/usr/bin/env bash
# Builds and runs every test: the normal suite, the suite under AddressSanitizer and
# UndefinedBehaviorSanitizer, and the threaded tests under ThreadSanitizer. Each suite runs while
# the next build compiles, on an X display and in a home of its own: the editor tests take their
# display one at a time and leave cores idle, which the next build and the other suites use.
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
trap 'end_all_suites; rm -rf "$run_folder"' EXIT
test_home="$run_folder/home"
mkdir -p "$test_home" "$run_folder/tmp"
export HOME="$test_home" XDG_CONFIG_HOME="$test_home/.config" TMPDIR="$run_folder/tmp"
export ASAN_OPTIONS="detect_leaks=0:abort_on_error=1" UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1"

# Tests that write files fail when the disk is full: each run says how much room was left.
report_space() {
    echo "Free space before the tests in $1:"
    df -h --output=avail,target "$PWD" "$TMPDIR" "$CCACHE_DIR" | awk '!seen[$0]++'
    # Another build may add or drop cache files while they are counted: a figure is enough.
    du -sh "$1" "$CCACHE_DIR" 2>/dev/null || true
}

# Every process a suite's tests start carries the suite's mark in its environment, also a child
# forked by a test that never started its program. Whatever of them still runs once the suite has
# ended (an X server that a test's with-wm.sh has just told to end is given a few seconds) is named,
# ended, and fails the run.
processes_marked() {
    grep -lzx -- "BRIMEL_TEST_SUITE=$1" /proc/[0-9]*/environ 2>/dev/null | cut -d/ -f3 || true
}

end_leftover_processes() {
    local leftover tries=100
    while leftover="$(processes_marked "$1")" && [ -n "$leftover" ] && [ $((tries--)) -gt 0 ]; do
        sleep 0.1
    done
    [ -z "$leftover" ] && return 0
    echo "Processes of the tests in $1 still running after them, now ended:"
    ps -o pid,ppid,etime,pcpu,args -p "$(echo $leftover | tr ' ' ,)" || true
    kill -KILL $leftover 2>/dev/null || true
    return 1
}

configure_and_build() {
    local dir="$1" type="$2" sanitize="$3" start=$SECONDS
    cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE="$type" -DBRIMEL_BUILD_TESTS=ON \
          -DBRIMEL_SANITIZE="$sanitize" -DBRIMEL_TEST_HOME="$run_folder/home-$dir"
    cmake --build "$dir" -j "$jobs"
    echo "$dir built in $((SECONDS - start)) s"
}

run_tests() {
    local dir="$1" start=$SECONDS status=0
    shift
    report_space "$dir"
    HOME="$run_folder/home-$dir" XDG_CONFIG_HOME="$run_folder/home-$dir/.config" xvfb-run -a -s "-screen 0 1920x1080x24 -noreset" tools/with-desktop-settings.sh \
        env BRIMEL_TEST_SUITE="$run_folder/$dir" \
        ctest --test-dir "$dir" --output-on-failure -j "$jobs" --timeout 600 "$@" || status=$?
    end_leftover_processes "$run_folder/$dir" || status=1
    echo "The tests in $dir took $((SECONDS - start)) s"
    return "$status"
}

# A suite runs in the background, in a process group of its own; its output is kept in its build
# folder and shown when it ends.
declare -A suite_pids=()
start_tests() {
    local dir="$1"
    shift
    echo "The tests in $dir run now; their output goes to $dir/tests.log"
    set -m
    run_tests "$dir" "$@" >"$dir/tests.log" 2>&1 &
    suite_pids[$dir]=$!
    set +m
}

finish_tests() {
    local status=0
    wait "${suite_pids[$1]}" || status=$?
    unset "suite_pids[$1]"
    echo "==== The tests in $1"
    cat "$1/tests.log"
    return "$status"
}

# When the command ends early (a build failed, or it was interrupted), no suite runs on.
end_all_suites() {
    local dir
    for dir in "${!suite_pids[@]}"; do
        kill -- "-${suite_pids[$dir]}" 2>/dev/null || true
        processes_marked "$run_folder/$dir" | xargs -r kill -KILL 2>/dev/null || true
    done
}

# The normal suite also runs the hosted editor's keys tests a second time under a window manager
# (tests labelled window-manager, each on a display of its own through tools/with-wm.sh). The
# sanitizer build leaves out the benchmarks, that second run, and the keys and keys-after-menu
# tables: they check which window holds the keys, take the shared display one at a time for
# minutes, and drive nothing of the editor that the walk through it does not drive there too. It
# also leaves out the host test of a settings value that grows fourfold on writing: its hosts read
# and write a value of over a megabyte character by character, which takes the unoptimised build
# minutes per host; the settings tests read and write such values under the sanitizers as well.
configure_and_build build-tests RelWithDebInfo ""
start_tests build-tests
suites=(build-tests)

if [ "${BRIMEL_SANITIZERS:-1}" = 1 ]; then
    configure_and_build build-asan Debug "address,undefined"
    start_tests build-asan -LE "benchmark|window-manager" -E "HostEditorKeys|HostEditorAfterMenu|HostHostileFiles.ASettingsFileWhoseValueGrows"
    configure_and_build build-tsan RelWithDebInfo "thread"
    start_tests build-tsan -L threads
    suites+=(build-asan build-tsan)
fi

# A failed suite's log can run to megabytes; its failures and sanitizer reports are repeated at the
# very end, where a shortened copy of the output still shows them.
summarise_failures() {
    echo "==== What failed in $1"
    grep -E -A 14 '^==[0-9]+==(ERROR|WARNING): |runtime error: |^WARNING: ThreadSanitizer' "$1/tests.log" | head -n 400 || true
    grep -E ': Failure$|^\[  FAILED  \]|\*\*\*(Failed|Exception|Timeout)|Subprocess (aborted|killed)|^SUMMARY: |still running after them' \
        "$1/tests.log" | head -n 200 || true
}

failed=0
failed_suites=()
for dir in "${suites[@]}"; do
    finish_tests "$dir" || { failed=1; failed_suites+=("$dir"); }
done
for dir in "${failed_suites[@]}"; do
    summarise_failures "$dir"
done
echo "The test command took $SECONDS s"
exit "$failed"
