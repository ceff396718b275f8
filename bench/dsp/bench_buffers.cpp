// Buffers: the fast output resampler and the input queue at the engine's block sizes, each
// next to a plain copy of the same frames (BM_buffers_Copy) as the reference of the run.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "buffers/CBuffSrc.h"
#include "buffers/CFastResample.h"

namespace
{
constexpr int kChannels = 2;
constexpr int kFrames = 4096;

struct Signal
{
    explicit Signal(int frames) : data(kChannels, std::vector<float>(static_cast<std::size_t>(frames)))
    {
        for (int c = 0; c < kChannels; ++c)
        {
            for (int i = 0; i < frames; ++i)
                data[c][static_cast<std::size_t>(i)] = std::sin(0.01f * static_cast<float>(i + 7 * c));
            in[c] = data[c].data();
        }
    }
    std::vector<std::vector<float>> data;
    const float* in[kChannels];
};

void BM_buffers_Copy(benchmark::State& state)
{
    Signal s(kFrames);
    std::vector<float> out(kFrames);
    for (auto _ : state)
        for (int c = 0; c < kChannels; ++c)
        {
            std::memcpy(out.data(), s.in[c], sizeof(float) * kFrames);
            benchmark::DoNotOptimize(out.data());
        }
    state.SetItemsProcessed(state.iterations() * kFrames);
}

// Args: mode, step x 100.
void BM_buffers_FastResample(benchmark::State& state)
{
    const int mode = static_cast<int>(state.range(0));
    const float step = static_cast<float>(state.range(1)) / 100.0f;
    Signal s(kFrames);
    CFastResample r(kChannels, kFrames, mode);
    if (r.Init(kFrames) != 0)
    {
        state.SkipWithError("Init failed");
        return;
    }
    const int room = CFastResample::GetMaxOutputFrames(kFrames, step);
    std::vector<std::vector<float>> o(kChannels, std::vector<float>(static_cast<std::size_t>(room)));
    float* out[kChannels] = {o[0].data(), o[1].data()};
    // Check before timing: at step 1 the output is the input two frames late.
    if (step == 1.0f)
    {
        r.Process(s.in, kFrames, out, step);
        for (int i = 2; i < kFrames; ++i)
            if (out[1][i] != s.in[1][i - 2])
            {
                state.SkipWithError("output is not the delayed input");
                return;
            }
    }
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(r.Process(s.in, kFrames, out, step));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kFrames);
}

// One engine cycle: borrow a block, take a fixed input block out, commit the rest.
void BM_buffers_QueueCycle(benchmark::State& state)
{
    const int in = static_cast<int>(state.range(0));
    const int take = 1024;
    Signal s(in);
    CBuffSrc q;
    q.Init(kChannels, in + take, 0, true);
    std::vector<std::vector<float>> o(kChannels, std::vector<float>(take));
    float* out[kChannels] = {o[0].data(), o[1].data()};
    std::int64_t frames = 0;
    for (auto _ : state)
    {
        q.SetSource(s.in, in);
        while (q.GetData(out, take))
            benchmark::DoNotOptimize(out[0]);
        if (!q.Commit())
        {
            state.SkipWithError("commit refused");
            return;
        }
        frames += in;
    }
    state.SetItemsProcessed(frames);
}
} // namespace

BENCHMARK(BM_buffers_Copy);
BENCHMARK(BM_buffers_FastResample)->Args({1, 100})->Args({1, 70})->Args({1, 150})->Args({0, 100})->Args({0, 70});
BENCHMARK(BM_buffers_QueueCycle)->Arg(4096)->Arg(1000);
