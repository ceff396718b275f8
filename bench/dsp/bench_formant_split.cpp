// One band-splitter hop with formant correction against the bare transforms it is built
// on: report BM_FormantSplitHop / BM_FormantTwoFFTs as the cost of a hop in FFT pairs.
// BM_FormantSplitEdgesHop is the correction's worst case for its click limit: a 40 Hz square
// with the formants two octaves up, every frame of which the limit warps again and scales.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "fft/CvntfFFT_If.h"
#include "formant/FFTSplitV3.h"
#include "vector/VectorOps.h"

namespace
{
constexpr int kRate = 44100;
constexpr int kFftSize = 1024;

// A second of a vowel-like tone: 110.25 Hz harmonics under two broad resonances.
std::vector<float> Vowel()
{
    std::vector<float> x(kRate);
    const double pi = 3.14159265358979323846, f0 = kRate / 400.0;
    for (int h = 1; h * f0 < 8000.0; ++h)
    {
        const double f = h * f0;
        const double a = 0.02 / (1.0 + std::pow((f - 800.0) / 200.0, 2)) +
                         0.01 / (1.0 + std::pow((f - 2000.0) / 250.0, 2)) + 0.0005;
        for (int i = 0; i < kRate; ++i)
            x[i] += static_cast<float>(a * std::sin(2.0 * pi * f * i / kRate + h));
    }
    return x;
}

// A second of a band-limited 40 Hz square at half scale.
std::vector<float> Square40()
{
    std::vector<double> x(kRate, 0.0);
    const double pi = 3.14159265358979323846;
    for (int h = 1; h * 40.0 < 0.45 * kRate; h += 2)
        for (int i = 0; i < kRate; ++i)
            x[i] += std::sin(2.0 * pi * 40.0 * h * i / kRate) / h;
    double peak = 0.0;
    for (double v : x)
        peak = std::max(peak, std::fabs(v));
    std::vector<float> y(kRate);
    for (int i = 0; i < kRate; ++i)
        y[i] = static_cast<float>(0.5 * x[i] / peak);
    return y;
}

// One hop (N / 2 frames in, N / 2 out) on one channel of x; order 0: formant factor 1, no
// envelope.
void SplitHops(benchmark::State& state, const std::vector<float>& x, int order, float factor)
{
    CFFTSplitV3* split = nullptr;
    if (CFFTSplitV3::CreateInstance(&split, kRate, 1, 1500.0f, kFftSize, 0) != 0)
    {
        state.SkipWithError("create failed");
        return;
    }
    if (order > 0)
    {
        split->SetEnvelopeOrder(order);
        split->SetFormantFactor(factor);
    }
    const int hop = split->GetHopSize();
    std::vector<float> full(hop), high(hop);
    float* of[1] = {full.data()};
    float* oh[1] = {high.data()};
    // Check the output before timing it: a hop in, a hop of finite audio out.
    int pos = 0;
    for (int i = 0; i < 4; ++i, pos += hop)
    {
        const float* in[1] = {x.data() + pos};
        if (split->Process(in, of, oh, hop, 0) != hop || !std::isfinite(full[hop / 2]))
        {
            state.SkipWithError("splitter output check failed");
            CFFTSplitV3::DestroyInstance(split);
            return;
        }
    }
    for (auto _ : state)
    {
        if (pos + hop > static_cast<int>(x.size()))
            pos = 0;
        const float* in[1] = {x.data() + pos};
        benchmark::DoNotOptimize(split->Process(in, of, oh, hop, 0));
        pos += hop;
    }
    state.counters["envelopeOrder"] = split->GetEnvelopeOrder();
    CFFTSplitV3::DestroyInstance(split);
}
} // namespace

static void BM_FormantTwoFFTs(benchmark::State& state)
{
    vntfInitVectorOps(-1);
    CvntfFFT_If* fft = nullptr;
    vntfCreateFFT(&fft, kFftSize, 1, 0);
    const auto x = Vowel();
    std::vector<float> spectrum(kFftSize), frame(kFftSize);
    for (auto _ : state)
    {
        fft->Forward(spectrum.data(), x.data());
        fft->Inverse(frame.data(), spectrum.data());
        benchmark::DoNotOptimize(frame.data());
    }
    vntfDestroyFFT(&fft);
}
BENCHMARK(BM_FormantTwoFFTs);

// The argument is the envelope order (0: formant factor 1, no envelope).
static void BM_FormantSplitHop(benchmark::State& state)
{
    static const auto x = Vowel();
    SplitHops(state, x, static_cast<int>(state.range(0)), 1.5f);
}
BENCHMARK(BM_FormantSplitHop)->Arg(0)->Arg(16)->Arg(82)->Arg(256);

static void BM_FormantSplitEdgesHop(benchmark::State& state)
{
    static const auto x = Square40();
    SplitHops(state, x, static_cast<int>(state.range(0)), 0.25f);
}
BENCHMARK(BM_FormantSplitEdgesHop)->Arg(16)->Arg(256);
