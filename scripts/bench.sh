#!/usr/bin/env bash
# Builds the benchmarks in release mode into build-bench/ and runs them (never part of the tests): every
# Google Benchmark program (bench/*_bench.cpp), then the transfer comparison with other clients against a
# local proftpd (bench/peer_comparison.sh, root only; its results also go to build-bench/peer-results.txt).
# Arguments are passed to every Google Benchmark program, e.g. --benchmark_filter=Queue. The comparison
# takes its settings from the environment (BENCH_SIZE_MIB, BENCH_REPEAT, BENCH_SMALL_FILES, ...; see the
# script); BENCH_PEERS=0 skips it. A whole run takes about half an hour.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

zorviftp_install_packages
zorviftp_build "$ZORVIFTP_ROOT/build-bench" -DCMAKE_BUILD_TYPE=Release -DZORVIFTP_BUILD_BENCH=ON \
    -DZORVIFTP_BUILD_TESTS=OFF -DZORVIFTP_BUILD_SHELL=ON
for program in "$ZORVIFTP_ROOT"/build-bench/bench/*_bench; do
    [ -x "$program" ] || continue
    echo "== $(basename "$program")"
    "$program" "$@"
done

if [ "${BENCH_PEERS:-1}" != 0 ]; then
    echo "== peer_comparison"
    bash "$ZORVIFTP_ROOT/bench/peer_comparison.sh" "$ZORVIFTP_ROOT/build-bench"
fi
