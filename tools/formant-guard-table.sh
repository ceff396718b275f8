#!/usr/bin/env bash
# The formant correction's peak guard measured on the engine's output: this tree and a base
# commit, each against the base with the guard's call taken out (the unguarded engine).
# Usage: tools/formant-guard-table.sh [base-commit] [verbose]
#
# Builds the signal library of the three trees (VNT_COMPARE_WORK=dir keeps them apart, default
# build/guard-table), renders every case of tools/formant-guard/GuardTable.cpp through each and
# prints, for the base and for this tree, the cases that differ from the unguarded engine
# (hops whose level moved, mean and worst hop change, the difference's level, harmonic
# purity) and the largest peaks on hostile input.
set -euo pipefail
cd "$(dirname "$0")/.."
base=${1:-$(git merge-base HEAD main)}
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

unpack() {
  rm -rf "$work/$2-src"
  mkdir -p "$work/$2-src"
  git archive "$1" | tar -x -m -C "$work/$2-src"
}
unpack "$base" base
unpack "$base" unguarded
# The unguarded engine: the base without the call of the frame's peak limit.
split=$work/unguarded-src/dsp/formant/FFTSplitV3.cpp
calls=$(grep -c '^ *LimitPeak(input, frame);$' "$split" || true)
if [ "$calls" != 1 ]; then
  echo "the base has no single LimitPeak call to take out ($calls found)" >&2
  exit 1
fi
sed -i '/^ *LimitPeak(input, frame);$/d' "$split"

for tree in unguarded base this; do
  src=$root
  [ "$tree" != this ] && src=$work/$tree-src
  (cd "$src" && CCACHE_BASEDIR="$src" CCACHE_NOHASHDIR=true cmake -S . -B "$work/$tree" "${flags[@]}" >/dev/null)
  CCACHE_BASEDIR="$src" CCACHE_NOHASHDIR=true nice -n 5 cmake --build "$work/$tree" --target vntdsp -j "$jobs" >/dev/null
  g++ -std=c++20 -O2 -I"$src/dsp" tools/formant-guard/GuardTable.cpp "$work/$tree/dsp/libvntdsp.a" \
    $(pkg-config --libs fftw3f) -lsleef -lm -o "$work/$tree-table"
  rm -rf "$work/$tree-out" && mkdir -p "$work/$tree-out"
  nice -n 5 "$work/$tree-table" render "$work/$tree-out"
done

for tree in base this; do
  echo "== $tree against the unguarded engine"
  "$work/$tree-table" compare "$work/unguarded-out" "$work/$tree-out" $verbose
  echo
done
