#!/usr/bin/env bash
# Installs what ZorviFtp needs, checks the format of the sources, builds it, and runs every test: the
# full build in build/ and all of it again under AddressSanitizer and UndefinedBehaviorSanitizer in
# build-sanitize/; then every fuzz target briefly (build-fuzz/, scripts/fuzz.sh).
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

zorviftp_install_packages || exit 1
zorviftp_report_memory

# A sanitizer report ends the test process with a failure.
export ASAN_OPTIONS="halt_on_error=1:abort_on_error=0:detect_leaks=1:strict_string_checks=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
export QT_QPA_PLATFORM=offscreen

status=0
echo "== checking the format of the sources"
bash "$ZORVIFTP_ROOT/scripts/format.sh" --check || status=1

run_suite() {
    local dir="$1"; shift
    echo "== building $dir"
    if ! zorviftp_build "$dir" "$@"; then
        echo "error: build of $dir failed" >&2
        status=1
        return
    fi
    echo "== testing $dir"
    # Two tests per processor: most of them spend their time waiting on servers, child processes and
    # timers (one per processor kept the processors a third busy).
    ctest --test-dir "$dir" --output-on-failure -j "$((2 * $(zorviftp_jobs)))" --timeout 600 || status=1
}

run_suite "$ZORVIFTP_ROOT/build"
# Line tables are all the sanitizer reports need for their file:line frames (-g1); the full debug
# information of a Debug build would only make the compilers and the linker slower here.
run_suite "$ZORVIFTP_ROOT/build-sanitize" -DCMAKE_BUILD_TYPE=Debug -DZORVIFTP_SANITIZE=ON \
    -DCMAKE_C_FLAGS_DEBUG=-g1 -DCMAKE_CXX_FLAGS_DEBUG=-g1

# Fuzzing: each target runs for a short, bounded time (ZORVIFTP_FUZZ_SECONDS, default 30; 0 skips it) so
# that a parser regression fails the run; a crash leaves its input in build-fuzz/artifacts/.
fuzz_seconds="${ZORVIFTP_FUZZ_SECONDS:-30}"
if [ "$fuzz_seconds" != 0 ]; then
    echo "== fuzzing build-fuzz"
    bash "$ZORVIFTP_ROOT/scripts/fuzz.sh" "$fuzz_seconds" || status=1
fi

if [ "$status" -eq 0 ]; then
    echo "All test suites passed."
else
    echo "Some tests failed." >&2
fi
exit "$status"
