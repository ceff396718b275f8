#!/usr/bin/env bash
# Engine cost and sound of this tree against an earlier commit, in one run on this machine.
# Usage: tools/bench-compare.sh [base-commit] [rounds] [cpu]
#
# Builds the signal library and the benchmarks of both trees without the plug-in (the base
# tree gets this tree's bench/ so that both run the same benchmark), then alternates the two
# programs round by round pinned to one core, so that load on a shared machine hits both
# alike. Prints per configuration the cost (CPU ms per second of audio and channel) of each
# (or, for the set-up benchmark, CPU ms per creation: VNT_COMPARE_FILTER=BM_engine_create)
# and the ratio this/base by median and by minimum over the rounds, then the largest output
# difference of each configuration in dB below the base output's peak ("identical" when
# every sample's bits agree).
# VNT_COMPARE_THIS=commit measures that commit instead of the working tree (with this tree's
# benchmarks too); VNT_COMPARE_WORK=dir keeps the builds apart, so that runs can go side by side.
set -euo pipefail
cd "$(dirname "$0")/.."
base=${1:-$(cat bench/BASELINE)}
rounds=${2:-5}
cpu=${3:-$(( $(nproc) - 1 ))}
filter=${VNT_COMPARE_FILTER:-BM_hybrid_stream}
root=$PWD
work=${VNT_COMPARE_WORK:-build/compare}
jobs=${VNT_JOBS:-$(nproc)} # compile jobs (several trees building side by side)
mkdir -p "$work"
case "$work" in /*) ;; *) work=$root/$work ;; esac

flags=(-G Ninja -DCMAKE_BUILD_TYPE=Release -DVNT_BUILD_PLUGIN=OFF)
if command -v ccache >/dev/null; then
  flags+=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi

# The base tree (and a given commit for this): the commit's sources with this tree's benchmarks.
unpack() {
  rm -rf "$work/$2-src"
  mkdir -p "$work/$2-src"
  # Files get the time of extraction, not the commit's: an older commit unpacked over a newer
  # one must not look older than the objects built from the newer one.
  git archive "$1" | tar -x -m -C "$work/$2-src"
  rm -rf "$work/$2-src/bench"
  cp -r bench "$work/$2-src/bench"
}
unpack "$base" base
[ -n "${VNT_COMPARE_THIS:-}" ] && unpack "$VNT_COMPARE_THIS" this
for tree in base this; do
  src=$root
  [ "$tree" = base ] && src=$work/base-src
  [ "$tree" = this ] && [ -n "${VNT_COMPARE_THIS:-}" ] && src=$work/this-src
  (cd "$src" && CCACHE_BASEDIR="$src" CCACHE_NOHASHDIR=true cmake -S . -B "$work/$tree" "${flags[@]}" >/dev/null)
  CCACHE_BASEDIR="$src" CCACHE_NOHASHDIR=true cmake --build "$work/$tree" --target vnt_bench -j "$jobs" >/dev/null
done

# Sound: each program keeps the output of its check pass.
for tree in base this; do
  rm -rf "$work/$tree-out" && mkdir -p "$work/$tree-out"
  VNT_BENCH_CAPTURE="$work/$tree-out" taskset -c "$cpu" "$work/$tree/bench/vnt_bench" \
    --benchmark_filter="$filter" --benchmark_min_time=0 --benchmark_format=json >/dev/null 2>&1 || true
done

# Cost: alternated rounds, the order flipping every round.
for ((r = 0; r < rounds; ++r)); do
  order=(base this)
  ((r % 2)) && order=(this base)
  for tree in "${order[@]}"; do
    taskset -c "$cpu" "$work/$tree/bench/vnt_bench" --benchmark_filter="$filter" \
      --benchmark_format=json >"$work/$tree-$r.json" 2>/dev/null
  done
done

python3 - "$work" "$rounds" <<'EOF'
import json, math, os, struct, sys
from statistics import median
work, rounds = sys.argv[1], int(sys.argv[2])
cost = {}
for tree in ("base", "this"):
    for r in range(rounds):
        with open(f"{work}/{tree}-{r}.json") as f:
            for b in json.load(f)["benchmarks"]:
                # The engine's cost per second of audio, or its set-up time per creation.
                for counter in ("ms_per_s_ch", "setup_ms"):
                    if counter in b:
                        cost.setdefault(b["name"].split("/iterations")[0], {}).setdefault(tree, []).append(b[counter])
print(f"{'configuration':58s} {'base ms':>8s} {'this ms':>8s} {'median':>7s} {'min':>7s}")
for name, c in cost.items():
    b, t = c.get("base", []), c.get("this", [])
    if not b or not t:
        continue
    print(f"{name:58s} {median(b):8.3f} {median(t):8.3f} {median(t) / median(b):7.3f} {min(t) / min(b):7.3f}")
print()
print("output difference (dB below the base output's peak)")
for fn in sorted(os.listdir(f"{work}/base-out")):
    a = open(f"{work}/base-out/{fn}", "rb").read()
    try:
        b = open(f"{work}/this-out/{fn}", "rb").read()
    except OSError:
        print(f"  {fn}: missing")
        continue
    if a == b:
        print(f"  {fn}: identical ({len(a) // 4} samples)")
        continue
    n = min(len(a), len(b)) // 4
    x = struct.unpack(f"{n}f", a[:4 * n])
    y = struct.unpack(f"{n}f", b[:4 * n])
    peak = max(abs(v) for v in x)
    diff = max(abs(u - v) for u, v in zip(x, y))
    db = -20 * math.log10(diff / peak) if diff > 0 else float("inf")
    size = "" if len(a) == len(b) else f", lengths {len(a) // 4} / {len(b) // 4}"
    print(f"  {fn}: {db:.1f} dB below peak{size}")
EOF
