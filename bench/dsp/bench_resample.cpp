// The polyphase resamplers at 44100 -> 11025 with 3 zero crossings (24 taps an output)
// against a bare dot product of as many taps: report BM_ResampleQuarter* /
// BM_ResampleDotReference as the cost of table interpolation and bookkeeping.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "resample/ResampleBase.h"
#include "vector/VectorOps.h"

namespace
{
constexpr int kBlock = 4096; // input frames a call; 1024 outputs
constexpr int kTaps = 24;

template <typename T>
void RunQuarter(benchmark::State& state, int type, float scale)
{
    CResampleBase* r = nullptr;
    if (CResampleBase::CreateInstance(&r, 3, kBlock, 1, type) != 0)
    {
        state.SkipWithError("create failed");
        return;
    }
    std::vector<T> x(kBlock), y(kBlock);
    for (int i = 0; i < kBlock; ++i)
        x[i] = static_cast<T>(scale * std::sin(0.05 * i));
    // Check the output before timing it: a quarter of the frames, at the input's level.
    r->Process(x.data(), y.data(), 44100.0f, 11025.0f, 1, kBlock);
    const int n = r->Process(x.data(), y.data(), 44100.0f, 11025.0f, 1, kBlock);
    if (n < kBlock / 4 - 1 || n > kBlock / 4 + 1 || std::fabs(static_cast<float>(y[n / 2])) > 1.01f * scale)
    {
        state.SkipWithError("resampler output check failed");
        CResampleBase::DestroyInstance(&r);
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(r->Process(x.data(), y.data(), 44100.0f, 11025.0f, 1, kBlock));
    state.SetItemsProcessed(state.iterations() * (kBlock / 4));
    CResampleBase::DestroyInstance(&r);
}
} // namespace

static void BM_ResampleQuarterFloat(benchmark::State& state)
{
    RunQuarter<float>(state, 0, 0.5f);
}
BENCHMARK(BM_ResampleQuarterFloat);

static void BM_ResampleQuarterInt(benchmark::State& state)
{
    RunQuarter<std::int16_t>(state, 1, 16000.0f);
}
BENCHMARK(BM_ResampleQuarterInt);

// The multiply-adds alone: 1024 outputs of 24 taps each.
static void BM_ResampleDotReference(benchmark::State& state)
{
    vntfInitVectorOps(-1);
    std::vector<float> x(kBlock + kTaps, 0.25f), taps(kTaps, 0.1f), y(kBlock / 4);
    for (auto _ : state)
    {
        for (int k = 0; k < kBlock / 4; ++k)
            vntfDotProduct(x.data() + 4 * k, taps.data(), &y[k], kTaps);
        benchmark::DoNotOptimize(y.data());
    }
    state.SetItemsProcessed(state.iterations() * (kBlock / 4));
}
BENCHMARK(BM_ResampleDotReference);
