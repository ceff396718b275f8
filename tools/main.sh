#!/usr/bin/env bash
# The main job: installs the dependencies, builds everything (the VST3 plug-in included),
# installs TessalinePitchV2.vst3 into the user's VST3 folder (~/.vst3) and renders the demo
# signal through the installed plug-in with the pitch a fifth down (factor 0.75), printing
# the latency and the processing time; then the library's tests and the benchmark summary.
# Each phase starts with a line "== phase: <name>" (tools/ci-timing.sh times them).
set -euo pipefail
cd "$(dirname "$0")/.."
phase() { echo "== phase: $1"; }
phase install
tools/install-deps.sh
phase build
# The benchmarks too, also where tools/test.sh configured the tree without them.
tools/build.sh release -DVNT_BUILD_BENCH=ON
phase "plug-in install and demo"

bundle=build/release/formats/TessalinePitchV2_artefacts/Release/VST3/TessalinePitchV2.vst3
vst3_dir="${HOME}/.vst3"
mkdir -p "$vst3_dir"
rm -rf "$vst3_dir/TessalinePitchV2.vst3"
cp -r "$bundle" "$vst3_dir/"
echo "installed $vst3_dir/TessalinePitchV2.vst3"

demo_out=build/release/demo-pitched.wav
build/release/tools/vst3host/tessaline-host --plugin "$vst3_dir/TessalinePitchV2.vst3" \
  --out "$demo_out" --seconds 10 --block 512 --param Pitch=0.2925
echo "rendered $demo_out"

phase "library tests"
(cd build/release && ctest -j "$(nproc)" -L dsp)
phase benchmarks
build/release/bench/vnt_bench --benchmark_min_time=0.05
phase end
