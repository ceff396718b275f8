#!/usr/bin/env bash
# Installs the dependencies, builds, and runs every test: the release build, then the library's,
# the processor's, the bundle's and the toolkit's non-drawing tests (layout, widgets, pointer
# input, values) again under AddressSanitizer, LeakSanitizer and UndefinedBehaviorSanitizer (the
# sanitizer build's bundle is the one its host tests load).
# Each phase starts with a line "== phase: <name>" (tools/ci-timing.sh times them).
set -euo pipefail
cd "$(dirname "$0")/.."
phase() { echo "== phase: $1"; }
phase install
tools/install-deps.sh
jobs=$(nproc)
phase "release build"
# No benchmarks: nothing here runs them (the main job builds and runs them).
tools/build.sh release -DVNT_BUILD_BENCH=OFF
phase "release tests"
tools/check-levels.sh build/release
(cd build/release && ctest --output-on-failure -j "$jobs" --timeout 600)
phase "sanitizer build"
tools/build.sh sanitize
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# Leaks of the system's libraries only (X11, fontconfig): never one of ours.
export LSAN_OPTIONS="suppressions=$PWD/tools/lsan-suppressions.txt:print_suppressions=0"
phase "sanitizer tests"
(cd build/sanitize && ctest --output-on-failure -j "$jobs" --timeout 900)
phase end
