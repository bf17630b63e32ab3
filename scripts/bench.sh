#!/usr/bin/env bash
# Builds the benchmarks in release mode into build-bench/ and runs each of them (never part of the tests).
# Arguments are passed to every benchmark program, e.g. --benchmark_filter=Queue.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

zorviftp_install_packages
zorviftp_build "$ZORVIFTP_ROOT/build-bench" -DCMAKE_BUILD_TYPE=Release -DZORVIFTP_BUILD_BENCH=ON \
    -DZORVIFTP_BUILD_TESTS=OFF -DZORVIFTP_BUILD_SHELL=OFF
for program in "$ZORVIFTP_ROOT"/build-bench/bench/*_bench; do
    [ -x "$program" ] || continue
    echo "== $(basename "$program")"
    "$program" "$@"
done
