#!/usr/bin/env bash
# Configures and builds one build tree. Usage: tools/build.sh [release|sanitize] [-DOPTION=value...]
# (the options go to cmake's configure step)
set -euo pipefail
cd "$(dirname "$0")/.."
kind=${1:-release}
shift $(( $# > 0 ? 1 : 0 ))
# VNT_JOBS limits the compile jobs (several trees building side by side).
jobs=${VNT_JOBS:-$(nproc)}
case "$kind" in
  release)  dir=build/release;  flags=(-DCMAKE_BUILD_TYPE=Release) ;;
  sanitize) dir=build/sanitize; flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DVNT_SANITIZE=ON -DVNT_BUILD_BENCH=OFF) ;;
  *) echo "unknown build kind: $kind" >&2; exit 2 ;;
esac
# ccache, where present, shares compiled objects between work trees and sanitizer/release runs.
# It caches a source compiled with a precompiled header (and the header itself) only when told
# to overlook what it cannot see inside one: the header's #defines and time macros. Nothing of
# ours reads __DATE__ or __TIME__ (JUCE's Time::getCompilationDate, unused, would keep its
# cached object's date).
if command -v ccache >/dev/null; then
  flags+=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=true CCACHE_SLOPPINESS=pch_defines,time_macros
fi
cmake -S . -B "$dir" -G Ninja "${flags[@]}" "$@" >/dev/null
cmake --build "$dir" -j "$jobs"
