#!/usr/bin/env bash
# The formant correction's peak guard measured on the engine's output: one tree against the
# same tree with the guard out of reach (its peak headroom infinite, as the formant tests set
# it), so that nothing but the guard differs between the two.
# Usage: tools/formant-guard-table.sh [commit] [verbose]
#
# Measures the working tree, or the given commit. Builds the signal library of the tree and of
# its unguarded copy (VNT_COMPARE_WORK=dir keeps them apart, default build/guard-table),
# renders every case of tools/formant-guard/GuardTable.cpp through each and prints the cases
# that differ from the unguarded engine (hops whose level moved, mean and worst hop change,
# the difference's level, harmonic purity) and the largest peaks on hostile input.
set -euo pipefail
cd "$(dirname "$0")/.."
commit=${1:-}
verbose=${2:-}
root=$PWD
work=${VNT_COMPARE_WORK:-build/guard-table}
mkdir -p "$work"
case "$work" in /*) ;; *) work=$root/$work ;; esac
jobs=${VNT_JOBS:-4}

flags=(-G Ninja -DCMAKE_BUILD_TYPE=Release -DVNT_BUILD_PLUGIN=OFF -DVNT_BUILD_BENCH=OFF)
if command -v ccache >/dev/null; then
  flags+=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi

# The tree's sources into $1: the commit's, or the working tree's files (changes and new files
# included, ignored ones not).
unpack() {
  rm -rf "$1"
  mkdir -p "$1"
  if [ -n "$commit" ]; then
    git archive "$commit" | tar -x -m -C "$1"
  else
    git ls-files -z --cached --others --exclude-standard |
      tar --null -T - --ignore-failed-read -c 2>/dev/null | tar -x -m -C "$1"
  fi
}
guarded=$root
if [ -n "$commit" ]; then
  guarded=$work/guarded-src
  unpack "$guarded"
fi
unguarded=$work/unguarded-src
unpack "$unguarded"
# The unguarded engine: the same sources with the guard's headroom out of reach.
header=$unguarded/dsp/formant/FFTSplitV3.h
pattern='^\( *float peakHeadroom = \)kPeakHeadroom;'
found=$(grep -c "$pattern" "$header" || true)
if [ "$found" != 1 ]; then
  echo "the tree has no single peakHeadroom member to lift out of reach ($found found)" >&2
  exit 1
fi
sed -i "s/$pattern/\1__builtin_inff();/" "$header"

for tree in unguarded guarded; do
  src=$guarded
  [ "$tree" = unguarded ] && src=$unguarded
  (cd "$src" && CCACHE_BASEDIR="$src" CCACHE_NOHASHDIR=true cmake -S . -B "$work/$tree" "${flags[@]}" >/dev/null)
  CCACHE_BASEDIR="$src" CCACHE_NOHASHDIR=true nice -n 5 cmake --build "$work/$tree" --target vntdsp -j "$jobs" >/dev/null
  g++ -std=c++20 -O2 -I"$src/dsp" "$guarded/tools/formant-guard/GuardTable.cpp" "$work/$tree/dsp/libvntdsp.a" \
    $(pkg-config --libs fftw3f) -lsleef -lm -o "$work/$tree-table"
  rm -rf "$work/$tree-out" && mkdir -p "$work/$tree-out"
  nice -n 5 "$work/$tree-table" render "$work/$tree-out"
done

echo "== ${commit:-the working tree} against the same tree without the guard"
"$work/guarded-table" compare "$work/unguarded-out" "$work/guarded-out" $verbose
