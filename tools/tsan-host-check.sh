#!/usr/bin/env bash
# The bundle under ThreadSanitizer, driven by a host from two threads of its own (a processing
# thread playing blocks with automation, a UI thread setting and reading the controller's
# values and saving and loading states) while the plug-in's message thread runs its timer, no
# editor open (tools/tsan/HostThreadsCheck.cpp). Builds a third tree, build/tsan (the bundle
# and the check only, the framework instrumented too), runs the check `rounds` times for
# `seconds` each and fails on any report. Not part of CI: the tree takes longer to build than
# CI has to spare.
#
# Usage: tools/tsan-host-check.sh [seconds] [rounds]     (VNT_JOBS limits the compile jobs)
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-30}
rounds=${2:-1}
dir=build/tsan
flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DVNT_SANITIZE_THREAD=ON -DVNT_BUILD_BENCH=OFF)
if command -v ccache >/dev/null; then
  flags+=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=true CCACHE_SLOPPINESS=pch_defines,time_macros
fi
cmake -S . -B "$dir" -G Ninja "${flags[@]}" >/dev/null
cmake --build "$dir" -j "${VNT_JOBS:-$(nproc)}" --target TessalinePitchV2_VST3 vnt_tsan_host_check
bundle=$(find "$dir/formats" -maxdepth 4 -name 'TessalinePitchV2.vst3' -type d | head -1)
failed=0
for round in $(seq "$rounds"); do
  log=$(mktemp)
  TSAN_OPTIONS="halt_on_error=0 exitcode=66 second_deadlock_stack=1 history_size=4" \
    "$dir/tools/tsan/vnt_tsan_host_check" "$bundle" "$seconds" >"$log" 2>&1 || true
  reports=$(grep -c '^WARNING: ThreadSanitizer' "$log" || true)
  echo "round $round: $(grep -m1 '^steps=' "$log" || echo 'did not finish'), $reports report(s)"
  if [ "$reports" -ne 0 ] || ! grep -q '^steps=' "$log"; then
    failed=1
    cp "$log" "$dir/tsan-round-$round.log"
    echo "  log: $dir/tsan-round-$round.log"
  fi
  rm -f "$log"
done
exit $failed
