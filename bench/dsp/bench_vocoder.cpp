// One hop of the phase vocoder (N = 4096, as at 44.1 kHz) against its floor, a forward and an
// inverse FFT of the same size at the same processor level. Report hop time / FFT pair time.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "fft/CvntfFFT_If.h"
#include "vector/VectorOps.h"
#include "vocoder/PhaseVocoderV3.h"

namespace
{
constexpr int kFrame = 4096;
constexpr int kAnalysisHop = kFrame / 8;
constexpr int kBest = -1;
constexpr int kPortable = 0;

std::vector<float> BenchSignal(int length)
{
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> noise(-0.05f, 0.05f);
    std::vector<float> x(static_cast<size_t>(length));
    for (int i = 0; i < length; ++i)
        x[static_cast<size_t>(i)] = 0.3f * std::sin(0.0627f * i) + 0.1f * std::sin(0.31f * i) + noise(rng);
    return x;
}

// args: level (-1 best, 0 portable), channels, factor x 100
void BM_VocoderHop(benchmark::State& state)
{
    CPhaseVocoderV3 v; // installs the best level; the level under test is set after it
    vntfInitVectorOps(static_cast<int>(state.range(0)));
    const int channels = static_cast<int>(state.range(1));
    const float factor = static_cast<float>(state.range(2)) / 100.0f;
    const int ha = kAnalysisHop;
    const int hs = static_cast<int>(ha * factor);

    if (v.Init(kFrame, ha, ha, 1.0f, channels) != 0)
    {
        state.SkipWithError("vocoder init failed");
        return;
    }
    v.Reset();
    v.EnableSecondInput(true);
    v.SetHopSizes(kFrame, ha, ha, 1.0f);
    v.EnableSecondInput(false);
    v.SetHopSizes(kFrame, ha, hs, static_cast<float>(hs) / ha);

    const int hops = 64;
    const std::vector<float> x = BenchSignal(hops * ha);
    std::vector<std::vector<float>> out(static_cast<size_t>(channels), std::vector<float>(static_cast<size_t>(hs)));
    std::vector<float*> in(static_cast<size_t>(channels)), outPtr(static_cast<size_t>(channels));
    for (int c = 0; c < channels; ++c)
        outPtr[static_cast<size_t>(c)] = out[static_cast<size_t>(c)].data();
    int hop = 0;
    auto runHop = [&] {
        for (int c = 0; c < channels; ++c)
            in[static_cast<size_t>(c)] = const_cast<float*>(x.data()) + (hop % hops) * ha;
        for (int s = 0; s < 5 * channels; ++s)
            v.ProcessStep(in.data(), nullptr, outPtr.data(), s);
        ++hop;
    };

    // Warm up past the latency and check that sound comes out before timing anything.
    double energy = 0.0;
    for (int h = 0; h < 2 * kFrame / ha; ++h)
    {
        runHop();
        for (float s : out[0])
            energy += static_cast<double>(s) * s;
    }
    if (!(energy > 1.0) || !std::isfinite(energy))
    {
        state.SkipWithError("vocoder output is silent or not finite");
        return;
    }
    for (auto _ : state)
    {
        runHop();
        benchmark::DoNotOptimize(out[0].data());
        benchmark::ClobberMemory();
    }
    state.counters["level"] = vntfGetCpuLevel();
}

// args: level
void BM_VocoderFftPair(benchmark::State& state)
{
    vntfInitVectorOps(static_cast<int>(state.range(0)));
    CvntfFFT_If* fft = nullptr;
    if (vntfCreateFFT(&fft, kFrame, 1, CvntfFFT_If::kWindowRectangular) != 0)
    {
        state.SkipWithError("fft creation failed");
        return;
    }
    const std::vector<float> frame = BenchSignal(kFrame);
    std::vector<float> spectrum(kFrame), back(kFrame);
    for (auto _ : state)
    {
        fft->Forward(spectrum.data(), frame.data());
        fft->Inverse(back.data(), spectrum.data());
        benchmark::DoNotOptimize(back.data());
        benchmark::ClobberMemory();
    }
    state.counters["level"] = vntfGetCpuLevel();
    vntfDestroyFFT(&fft);
}
} // namespace

BENCHMARK(BM_VocoderFftPair)->ArgNames({"level"})->Arg(kBest)->Arg(kPortable);
BENCHMARK(BM_VocoderHop)
    ->ArgNames({"level", "channels", "factor%"})
    ->ArgsProduct({{kBest, kPortable}, {1, 2}, {100, 150, 75}});
