#!/usr/bin/env bash
# Runs every host test program of a build tree whole (all its tests in one process, as a host's
# process lives on while instances come and go), `copies` side by side, for `rounds` rounds, each
# copy with an X server of its own; prints each program's passes and keeps the logs of the runs
# that fail. The sanitizer tree runs with tools/test.sh's sanitizer settings.
#
# Usage: tools/host-programs-side-by-side.sh [tree] [copies] [rounds]
#        (defaults: build/sanitize 8 3; VNT_HOST_PROGRAMS="test_host_a test_host_b" picks some)
set -euo pipefail
cd "$(dirname "$0")/.."
tree=${1:-build/sanitize}
copies=${2:-8}
rounds=${3:-3}
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export LSAN_OPTIONS="suppressions=$PWD/tools/lsan-suppressions.txt:print_suppressions=0"
logs=$(mktemp -d)
programs=${VNT_HOST_PROGRAMS:-$(cd "$tree/tests/plugin/host" && ls test_host_* | grep -v '\.' || true)}
failed=0
for program in $programs; do
  passes=0
  for round in $(seq "$rounds"); do
    pids=()
    for copy in $(seq "$copies"); do
      log="$logs/$program.$round.$copy.log"
      tests/plugin/host/support/with-own-xserver.sh "$tree/tests/plugin/host/$program" >"$log" 2>&1 &
      pids+=("$!")
    done
    for i in "${!pids[@]}"; do
      if wait "${pids[$i]}"; then
        passes=$((passes + 1))
        rm -f "$logs/$program.$round.$((i + 1)).log"
      else
        failed=1
      fi
    done
  done
  echo "$program: $passes of $((copies * rounds)) runs passed"
done
if [ "$failed" -ne 0 ]; then
  echo "logs of the failed runs: $logs"
else
  rm -rf "$logs"
fi
exit $failed
