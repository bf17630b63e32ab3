#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ with clang (AddressSanitizer and UndefinedBehaviorSanitizer) into
# build-fuzz/ and runs each one for a bounded time, several at once, over its seed corpus.
#
#   scripts/fuzz.sh [SECONDS_PER_TARGET] [TARGET...]      default: 30 seconds, every target
#
# New inputs that reach new code are kept in build-fuzz/corpus/<target>/ (the seeds in fuzz/corpus/ stay
# as they are). A crash, a sanitizer report, a leak, a hang or a broken property ends that target with the
# offending input saved in build-fuzz/artifacts/<target>/, and the script exits non-zero. Reproduce with
#   build-fuzz/fuzz/<target> build-fuzz/artifacts/<target>/<file>
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

seconds="${1:-30}"
shift || true
case "$seconds" in '' | *[!0-9]*) echo "usage: $0 [SECONDS_PER_TARGET] [TARGET...]" >&2; exit 2 ;; esac

zorviftp_install_packages || exit 1
build="$ZORVIFTP_ROOT/build-fuzz"
echo "== building $build"
CC=clang CXX=clang++ zorviftp_build "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZORVIFTP_BUILD_FUZZ=ON \
    -DZORVIFTP_BUILD_TESTS=OFF -DZORVIFTP_BUILD_SHELL=OFF -DZORVIFTP_BUILD_BENCH=OFF || {
    echo "error: the fuzz build failed" >&2
    exit 1
}

targets=("$@")
if [ "${#targets[@]}" -eq 0 ]; then
    for source in "$ZORVIFTP_ROOT"/fuzz/*_fuzz.cpp; do
        [ -f "$source" ] && targets+=("$(basename "$source" .cpp)")
    done
fi
[ "${#targets[@]}" -gt 0 ] || { echo "error: no fuzz targets in $ZORVIFTP_ROOT/fuzz" >&2; exit 1; }

export ASAN_OPTIONS="detect_leaks=1:strict_string_checks=1:allocator_may_return_null=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"

# run_target NAME: one bounded run; its output goes to build-fuzz/logs/NAME.log.
run_target() {
    local name="$1" program="$build/fuzz/$1"
    local work="$build/corpus/$name" artifacts="$build/artifacts/$name" log="$build/logs/$name.log"
    mkdir -p "$work" "$artifacts" "$build/logs"
    local -a extra=()
    [ -f "$ZORVIFTP_ROOT/fuzz/dict/$name.dict" ] && extra+=("-dict=$ZORVIFTP_ROOT/fuzz/dict/$name.dict")
    local seeds="$ZORVIFTP_ROOT/fuzz/corpus/$name"
    [ -d "$seeds" ] || seeds=""
    "$program" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
        -artifact_prefix="$artifacts/" "${extra[@]}" "$work" $seeds >"$log" 2>&1
}

# As many targets at once as there are processors: each libFuzzer run uses one.
jobs="$(zorviftp_jobs)"
declare -A pid_of=()
status=0
finish() {
    local name="$1"
    if wait "${pid_of[$name]}"; then
        echo "  $name: clean ($(grep -m1 -o 'stat::number_of_executed_units: *[0-9]*' "$build/logs/$name.log" |
            grep -o '[0-9]*$') runs in ${seconds} s)"
    else
        status=1
        echo "  $name: FAILED; log: $build/logs/$name.log, input: $build/artifacts/$name/" >&2
        grep -E 'ERROR|SUMMARY|property violated|runtime error|Test unit written' "$build/logs/$name.log" |
            head -n 20 >&2
    fi
    unset "pid_of[$name]"
}

echo "== fuzzing ${#targets[@]} target(s) for ${seconds} s each, $jobs at a time"
running=()
for name in "${targets[@]}"; do
    [ -x "$build/fuzz/$name" ] || { echo "error: no fuzz target $name" >&2; status=1; continue; }
    run_target "$name" &
    pid_of[$name]=$!
    running+=("$name")
    if [ "${#running[@]}" -ge "$jobs" ]; then
        finish "${running[0]}"
        running=("${running[@]:1}")
    fi
done
for name in "${running[@]}"; do
    finish "$name"
done

if [ "$status" -eq 0 ]; then
    echo "All fuzz targets ran clean."
else
    echo "A fuzz target failed." >&2
fi
exit "$status"
