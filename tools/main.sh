#!/usr/bin/env bash
# Installs the dependencies, builds everything, runs the library's tests and prints the
# benchmark summary.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh
tools/build.sh release
(cd build/release && ctest -j "$(nproc)" -L dsp)
build/release/bench/vnt_bench --benchmark_min_time=0.05
