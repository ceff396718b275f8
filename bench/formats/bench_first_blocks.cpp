// The first calls of a fresh instance of the built bundle on the processing thread, driven in
// Ardour 7's order through its VST3 interfaces, against its steady blocks: blocks of 128
// frames at 44.1 kHz, a 220 Hz tone at pitch factor 0.75, the processing thread's stack
// touched first. Tracks (the argument):
//   0 stereo      inserted with stereo buses, both pins fed
//   1 mono        inserted with stereo buses, then Ardour's re-activation of a mono track on
//                 the processing thread (deactivate, mono arrangement, activate); the second
//                 pin reads silence
//   2 fresh mono  prepared for mono buses from the start, the second pin reading silence as
//                 on track 1
// Thread CPU time of each call, as a multiple of the median block's:
//   reactivation  the re-activation (0 without one)
//   set_processing, first_block, first50_max (the costliest of the first 50 blocks)
// and median_block itself in milliseconds. Each figure is the least over three fresh
// instances, which keeps what other processes on a busy machine do out of the figures.
//
// SteadyBlocksAgainstAFreshMonoInstance runs the three tracks in turn, round after round, and
// gives each track's least median block over the rounds as a ratio to the fresh mono one's.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <thread>
#include <vector>

#include "BenchSignals.h"
#include "DirectComponent.h"
#include "XTestDriver.h"

namespace
{
using namespace Steinberg::Vst;
constexpr double rate = 44100.0;
constexpr int block = 128;
constexpr int firstBlocks = 50;
constexpr int steadyBlocks = 2000;
constexpr int runs = 3;

enum Track
{
    stereo,
    mono,
    freshMono
};

struct Costs
{
    double reactivation = 0.0, setProcessing = 0.0, firstBlock = 0.0, first50Max = 0.0, median = 0.0;
};

__attribute__((noinline)) void touchStack()
{
    volatile char stack[512 * 1024];
    for (size_t i = 0; i < sizeof(stack); i += 1024)
        stack[i] = 0;
}

template <typename F>
double secondsOf(F&& f)
{
    const double before = vntbench::threadSeconds();
    f();
    return vntbench::threadSeconds() - before;
}

Costs run(Track track)
{
    Costs costs;
    vnthost::DirectComponent plugin(VNT_VST3_BUNDLE);
    if (!plugin.getError().isEmpty())
        return costs;
    const bool monoTrack = track != stereo;
    if (track == freshMono)
        plugin.insertWith(SpeakerArr::kMono, rate, block, false);
    else
        plugin.insert(rate, block, track == mono);
    const auto pitch = plugin.findParameter("Pitch");
    std::thread processing(
        [&]
        {
            touchStack();
            std::vector<float> left(block), right(block), silence(block, 0.0f), scratch(block);
            float* in[2] = { left.data(), monoTrack ? silence.data() : right.data() };
            float* out[2] = { left.data(), monoTrack ? scratch.data() : right.data() };
            if (track == mono)
                costs.reactivation =
                    secondsOf([&] { plugin.reactivate(SpeakerArr::kMono, SpeakerArr::kMono); });
            if (pitch.has_value())
                plugin.queueParameter(*pitch, (std::log2(0.75) + 1.0) / 2.0);
            costs.setProcessing = secondsOf([&] { plugin.setProcessing(true); });
            std::vector<double> blocks;
            double phase = 0.0;
            for (int b = 0; b < firstBlocks + steadyBlocks; ++b)
            {
                for (int i = 0; i < block; ++i)
                {
                    left[size_t(i)] = right[size_t(i)] = 0.3f * float(std::sin(2.0 * M_PI * phase));
                    phase += 220.0 / rate;
                }
                blocks.push_back(secondsOf([&] { plugin.process(in, 2, out, 2, block); }));
            }
            costs.firstBlock = blocks[0];
            costs.first50Max = *std::max_element(blocks.begin(), blocks.begin() + firstBlocks);
            std::vector<double> steady(blocks.begin() + firstBlocks, blocks.end());
            std::nth_element(steady.begin(), steady.begin() + steady.size() / 2, steady.end());
            costs.median = steady[steady.size() / 2];
        });
    processing.join();
    return costs;
}

void FirstCallsOfAFreshInstance(benchmark::State& state)
{
    const auto track = Track(state.range(0));
    const vnttest::PrivateXServer server;
    Costs least{ 1e9, 1e9, 1e9, 1e9, 1e9 };
    for (auto _ : state)
        for (int r = 0; r < runs; ++r)
        {
            const auto c = run(track);
            if (c.median <= 0.0)
            {
                state.SkipWithError("the bundle did not load");
                return;
            }
            least = { std::min(least.reactivation, c.reactivation), std::min(least.setProcessing, c.setProcessing),
                      std::min(least.firstBlock, c.firstBlock), std::min(least.first50Max, c.first50Max),
                      std::min(least.median, c.median) };
        }
    state.counters["reactivation"] = least.reactivation / least.median;
    state.counters["set_processing"] = least.setProcessing / least.median;
    state.counters["first_block"] = least.firstBlock / least.median;
    state.counters["first50_max"] = least.first50Max / least.median;
    state.counters["median_block_ms"] = least.median * 1e3;
}

void SteadyBlocksAgainstAFreshMonoInstance(benchmark::State& state)
{
    const vnttest::PrivateXServer server;
    constexpr int rounds = 5;
    double least[3] = { 1e9, 1e9, 1e9 };
    for (auto _ : state)
        for (int r = 0; r < rounds; ++r)
            for (auto track : { stereo, mono, freshMono })
            {
                const auto c = run(track);
                if (c.median <= 0.0)
                {
                    state.SkipWithError("the bundle did not load");
                    return;
                }
                least[track] = std::min(least[track], c.median);
            }
    state.counters["stereo_ratio"] = least[stereo] / least[freshMono];
    state.counters["mono_track_ratio"] = least[mono] / least[freshMono];
    state.counters["fresh_mono_block_ms"] = least[freshMono] * 1e3;
}
} // namespace

BENCHMARK(FirstCallsOfAFreshInstance)->ArgName("track")->Arg(stereo)->Arg(mono)->Arg(freshMono)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(SteadyBlocksAgainstAFreshMonoInstance)->Iterations(1)->Unit(benchmark::kMillisecond);
