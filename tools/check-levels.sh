#!/usr/bin/env bash
# Fails when an object compiled for an accelerated level defines a weak symbol: an inline or
# template function built with that level's instructions that the linker could hand to a
# caller of another level.
set -euo pipefail
build=${1:-build/release}
status=0
for obj in $(find "$build/dsp/CMakeFiles" -path '*vntdsp_*' -name '*.o' 2>/dev/null); do
  weak=$(nm -C --defined-only "$obj" | awk '$2 ~ /^[WwVvu]$/' || true)
  if [ -n "$weak" ]; then
    echo "weak symbols in level object $obj:"; echo "$weak"; status=1
  fi
done
exit $status
