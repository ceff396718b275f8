// The processor's block cost on the engine the plug-in ships with: stereo 44.1 kHz, 512-frame
// blocks, 60 s of a voiced test tone per run. Counters: the processing time as a multiple of
// real time (x_realtime), and the worst single block, in milliseconds and as a share of the
// block's own duration (a real-time plug-in is judged by its worst block).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>

#include "BenchSignals.h"
#include "processor/TessalinePluginV2.h"

namespace
{
using TessalinePitchV2::TessalinePluginV2;

constexpr double sampleRate = 44100.0;
constexpr int blockSize = 512;
constexpr int seconds = 60;

// The voiced tone, one block at a time.
void fillBlock(juce::AudioBuffer<float>& block, long long start)
{
    for (int i = 0; i < block.getNumSamples(); ++i)
    {
        const float v = vntbench::voicedToneAt(double(start + i) / sampleRate);
        for (int c = 0; c < block.getNumChannels(); ++c)
            block.setSample(c, i, v);
    }
}

void PluginProcessBlock(benchmark::State& state, float pitchFactor)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    TessalinePluginV2 plugin;
    plugin.prepareToPlay(sampleRate, blockSize);
    if (plugin.getPitcher() == nullptr || !plugin.getPitcher()->hasEngine())
    {
        state.SkipWithError("the plug-in's engine is not available in this build");
        return;
    }
    plugin.findParameterByIndex(TessalinePitchV2::pitchDefinition.index)->setValue((std::log2(pitchFactor) + 1.0f) * 0.5f);

    const int blocks = int(seconds * sampleRate) / blockSize;
    juce::AudioBuffer<float> block(2, blockSize);
    juce::MidiBuffer midi;
    double total = 0.0, worst = 0.0, outputEnergy = 0.0;
    bool finite = true;
    for (auto _ : state)
    {
        for (int b = 0; b < blocks; ++b)
        {
            state.PauseTiming();
            fillBlock(block, (long long)b * blockSize);
            state.ResumeTiming();
            const double before = vntbench::threadSeconds();
            plugin.processBlock(block, midi);
            const double spent = vntbench::threadSeconds() - before;
            total += spent;
            worst = std::max(worst, spent);
            state.PauseTiming();
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < blockSize; ++i)
                {
                    const float y = block.getSample(c, i);
                    finite = finite && std::isfinite(y);
                    outputEnergy += double(y) * double(y);
                }
            state.ResumeTiming();
        }
    }
    // The output must be audio, not silence or garbage, for the timing to mean anything.
    if (!finite || outputEnergy <= 0.0)
    {
        state.SkipWithError("the processed output is silent or not finite");
        return;
    }
    const double audioSeconds = double(blocks) * blockSize / sampleRate * double(state.iterations());
    state.counters["x_realtime"] = total / audioSeconds;
    state.counters["worst_block_ms"] = worst * 1000.0;
    state.counters["worst_block_share"] = worst / (blockSize / sampleRate);
}
} // namespace

BENCHMARK_CAPTURE(PluginProcessBlock, pitch_0_75, 0.75f)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(PluginProcessBlock, pitch_1_5, 1.5f)->Iterations(1)->Unit(benchmark::kMillisecond);
