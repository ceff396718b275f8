#!/usr/bin/env bash
# Installs the dependencies, builds, and runs every test: the release build, then the
# library's tests again under AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh
jobs=$(nproc)
tools/build.sh release
tools/check-levels.sh build/release
(cd build/release && ctest --output-on-failure -j "$jobs" --timeout 600)
tools/build.sh sanitize
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
(cd build/sanitize && ctest --output-on-failure -j "$jobs" --timeout 900 -L dsp)
