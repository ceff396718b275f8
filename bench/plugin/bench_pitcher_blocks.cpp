// The real-time pitcher's cost per host block on the engine the plug-in ships with: stereo
// 44.1 kHz, pitch factor 1.26, 20 s of a voiced tone, at host blocks of 32 to 2048 frames.
// Each block's thread CPU time is taken as a share of the block's own duration; the counters
// give its median, 99th percentile and maximum (the maximum decides whether a block is late).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <vector>

#include "processor/CTessalineRTPitcher_V2.h"

namespace
{
using TessalinePitchV2::CTessalineRTPitcher_V2;

constexpr int sampleRate = 44100;
constexpr int seconds = 20;

double threadSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + 1e-9 * double(ts.tv_nsec);
}

std::vector<float> voicedTone(int length)
{
    std::vector<float> x(static_cast<size_t>(length));
    for (int i = 0; i < length; ++i)
    {
        const double t = double(i) / sampleRate;
        const double f0 = 180.0 * (1.0 + 0.02 * std::sin(2.0 * M_PI * 4.0 * t));
        double v = 0.0;
        for (int h = 1; h <= 8; ++h)
            v += std::sin(2.0 * M_PI * f0 * h * t) / h;
        x[size_t(i)] = float(0.2 * v);
    }
    return x;
}

void PitcherBlockCost(benchmark::State& state)
{
    const int block = int(state.range(0));
    const auto tone = voicedTone(seconds * sampleRate);
    std::vector<double> shares;
    for (auto _ : state)
    {
        CTessalineRTPitcher_V2 pitcher;
        if (pitcher.init(sampleRate, 2) != CTessalineRTPitcher_V2::kReady)
        {
            state.SkipWithError("the plug-in's engine is not available in this build");
            return;
        }
        pitcher.setPitchFactor(1.26f);
        std::vector<float> left(static_cast<size_t>(block)), right(static_cast<size_t>(block));
        float* channels[2] = { left.data(), right.data() };
        const double blockSeconds = double(block) / sampleRate;
        shares.clear();
        for (size_t start = 0; start + size_t(block) <= tone.size(); start += size_t(block))
        {
            std::copy_n(tone.data() + start, block, left.data());
            std::copy_n(tone.data() + start, block, right.data());
            const double before = threadSeconds();
            pitcher.process(channels, block, channels);
            shares.push_back((threadSeconds() - before) / blockSeconds);
        }
        benchmark::DoNotOptimize(left.data());
    }
    std::sort(shares.begin(), shares.end());
    const auto at = [&](double q) { return shares[std::min(shares.size() - 1, size_t(q * double(shares.size())))]; };
    state.counters["median"] = at(0.5);
    state.counters["p99"] = at(0.99);
    state.counters["max"] = shares.back();
}
} // namespace

BENCHMARK(PitcherBlockCost)->Arg(32)->Arg(64)->Arg(128)->Arg(512)->Arg(2048)->Iterations(1)->Unit(benchmark::kMillisecond);
