#!/usr/bin/env bash
# Checks the objects compiled for the accelerated vector levels:
#  - none defines a weak symbol: an inline or template function built with one level's
#    instructions that the linker could hand to a caller of another level;
#  - none uses an instruction above its level (SSE2 objects no SSE3 or later, the SSE
#    levels no AVX encoding).
# Usage: tools/check-levels.sh [build-dir]
set -euo pipefail
build=${1:-build/release}
root=$(cd "$(dirname "$0")/.." && pwd)
status=0

objects=$(find "$build/dsp/CMakeFiles" -path '*vntdsp_*' -name '*.o' 2>/dev/null | sort || true)
if ls "$root"/dsp/vector/levels/*.cpp >/dev/null 2>&1; then
  for level in sse2 sse3 sse42 avx; do
    if ! grep -q "vntdsp_$level.dir" <<<"$objects"; then
      echo "no objects of level $level under $build: build it first"; status=1
    fi
  done
fi
[ $status -eq 0 ] || exit $status

# Mnemonics that a level must not contain (objdump's AT&T names, without size suffixes).
sse3_up='^(addsubp[sd]|hadd|hsub|movshdup|movsldup|movddup|lddqu|pshufb|phadd|phsub|pmaddubsw|pmulhrsw|psign|pabs|palignr|round|blend|pblend|ptest|(pmin|pmax)(sb|sd|uw|ud)|pmulld|pinsr[bdq]|pextr[bdq]|extractps|insertps|dpp[sd]|pcmpeqq|pcmpgtq|packusdw|pmov[sz]x|mpsadbw|phminposuw|pcmp[ei]str|crc32|popcnt)'
for obj in $objects; do
  weak=$(nm -C --defined-only "$obj" | awk '$2 ~ /^[WwVvu]$/' || true)
  if [ -n "$weak" ]; then
    echo "weak symbols in level object $obj:"; echo "$weak"; status=1
  fi
  level=$(sed -E 's|.*vntdsp_([a-z0-9]+)\.dir.*|\1|' <<<"$obj")
  mnemonics=$(objdump -d --no-show-raw-insn "$obj" | awk -F'\t' 'NF >= 2 { split($2, a, " "); print a[1] }')
  bad=""
  case "$level" in
    sse2) bad=$(grep -E "$sse3_up|^v" <<<"$mnemonics" | sort -u || true) ;;
    sse3|sse42) bad=$(grep -E '^v' <<<"$mnemonics" | sort -u || true) ;;
  esac
  if [ -n "$bad" ]; then
    echo "instructions above level $level in $obj:"; echo "$bad"; status=1
  fi
done
exit $status
