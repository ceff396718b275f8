// The real-time pitcher's cost per host block on the engines the plug-in offers: stereo
// 44.1 kHz, pitch factor 1.26, 20 s of a voiced tone, at host blocks of 32 to 2048 frames,
// in engine modes 0 (the shipped hybrid) and 1 (phase vocoder).
//
// Each block's thread CPU time is taken as a share of the block's own duration; the counters
// give its median, 99th percentile and maximum (the maximum decides whether a block is late).
// The same 20 s run three times on fresh pitchers, so every block carries the same work each
// time; a block's cost is its least of the three, which keeps what other processes on a busy
// machine do to the cache and the clock out of the figures. raw_max is the worst block of the
// first run as measured.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

#include "BenchSignals.h"
#include "processor/CTessalineRTPitcher_V2.h"

namespace
{
using TessalinePitchV2::CTessalineRTPitcher_V2;
using TessalinePitchV2::EngineFactory;

constexpr int sampleRate = 44100;
constexpr int seconds = 20;
constexpr int runs = 3;

std::vector<float> voicedTone(int length)
{
    std::vector<float> x(static_cast<size_t>(length));
    for (int i = 0; i < length; ++i)
        x[size_t(i)] = vntbench::voicedToneAt(double(i) / sampleRate);
    return x;
}

void PitcherBlockCost(benchmark::State& state)
{
    const int block = int(state.range(0));
    EngineFactory factory;
    factory.mode = int(state.range(1));
    const auto tone = voicedTone(seconds * sampleRate);
    const size_t blocks = tone.size() / size_t(block);
    const double blockSeconds = double(block) / sampleRate;
    std::vector<double> shares(blocks, 1.0e9);
    double rawMax = 0.0;
    for (auto _ : state)
    {
        for (int run = 0; run < runs; ++run)
        {
            CTessalineRTPitcher_V2 pitcher(nullptr, factory);
            if (pitcher.init(sampleRate, 2) != CTessalineRTPitcher_V2::kReady)
            {
                state.SkipWithError("this engine mode is not available in this build");
                return;
            }
            pitcher.setPitchFactor(1.26f);
            std::vector<float> left(static_cast<size_t>(block)), right(static_cast<size_t>(block));
            float* channels[2] = { left.data(), right.data() };
            for (size_t k = 0; k < blocks; ++k)
            {
                std::copy_n(tone.data() + k * size_t(block), block, left.data());
                std::copy_n(tone.data() + k * size_t(block), block, right.data());
                const double before = vntbench::threadSeconds();
                pitcher.process(channels, block, channels);
                const double share = (vntbench::threadSeconds() - before) / blockSeconds;
                shares[k] = std::min(shares[k], share);
                if (run == 0)
                    rawMax = std::max(rawMax, share);
            }
            benchmark::DoNotOptimize(left.data());
        }
    }
    std::sort(shares.begin(), shares.end());
    const auto at = [&](double q) { return shares[std::min(shares.size() - 1, size_t(q * double(shares.size())))]; };
    state.counters["median"] = at(0.5);
    state.counters["p99"] = at(0.99);
    state.counters["max"] = shares.back();
    state.counters["raw_max"] = rawMax;
}
} // namespace

BENCHMARK(PitcherBlockCost)
    ->ArgNames({ "block", "mode" })
    ->ArgsProduct({ { 32, 64, 128, 512, 2048 }, { 0, 1 } })
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
