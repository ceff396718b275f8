// Timing of the processor's wet signal after pitch moves, measured on the output by
// cross-correlation with the input: once the pitch is back at 1 (after a held factor, a glide
// or a freeze), the output is the input delayed by exactly the latency the host was told. A
// click train's onsets reset the vocoder's phases by themselves; noise has none, so its delay
// after a move is the phases' as the move left them.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include "processor/TessalinePitchConstants.h"
#include "processor/TessalinePluginV2.h"
#include "support/AudioMeasures.h"
#include "support/TestSignals.h"

using namespace TessalinePitchV2;

namespace
{
enum class Kind { hold, glide, freeze };

struct Move
{
    double rate;
    float pitch; // factor held (or the glide's far end) for `seconds`
    double seconds;
    Kind kind = Kind::hold;
    bool noise = false; // noise instead of clicks; its delay is within a frame of the latency
};

class ProcessorDrift : public ::testing::TestWithParam<Move>
{
};

float normalisedPitch(float factor)
{
    return (std::log2(factor) + 1.0f) / 2.0f;
}

std::string moveName(const ::testing::TestParamInfo<Move>& info)
{
    const char* kinds[] = { "hold", "glide", "freeze" };
    const auto& m = info.param;
    return std::string(kinds[int(m.kind)]) + (m.noise ? "_noise_" : "_") + std::to_string(int(m.rate)) + "Hz_pitch"
           + std::to_string(int(std::lround(m.pitch * 100.0f))) + "_" + std::to_string(info.index);
}

TEST_P(ProcessorDrift, WetReturnsToTheReportedLatency)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    const Move m = GetParam();
    TessalinePluginV2 p;
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add(juce::AudioChannelSet::mono());
    layout.outputBuses.add(juce::AudioChannelSet::mono());
    ASSERT_TRUE(p.setBusesLayout(layout));
    constexpr int blockSize = 512;
    p.prepareToPlay(m.rate, blockSize);
    const int latency = p.getLatencySamples();
    const double moveAt = 1.0, backAt = moveAt + m.seconds;
    const int frames = int((backAt + 4.0) * m.rate);
    const int period = int(m.rate / 5.0);
    const auto x = m.noise ? vnttest::MakeNoise(9, frames, 0.5f) : vnttest::MakeClickTrain(period, period / 3, frames, 0.8f);
    std::vector<float> y(static_cast<size_t>(frames));
    juce::AudioBuffer<float> block(1, blockSize);
    juce::MidiBuffer midi;
    auto* pitch = p.findParameterByIndex(pitchDefinition.index);
    auto* freeze = p.findParameterByIndex(freezeDefinition.index);
    for (int start = 0; start < frames; start += blockSize)
    {
        const double t = start / m.rate;
        const bool moved = t >= moveAt && t < backAt;
        if (m.kind == Kind::freeze)
        {
            freeze->setValue(moved ? 1.0f : 0.0f);
        }
        else
        {
            // A glide goes out to the far end and back as a triangle.
            const double u = moved ? (t - moveAt) / m.seconds : 0.0;
            const double share = m.kind == Kind::glide ? 1.0 - std::abs(2.0 * u - 1.0) : 1.0;
            pitch->setValue(moved ? 0.5f + float(share) * (normalisedPitch(m.pitch) - 0.5f) : 0.5f);
        }
        const int n = std::min(blockSize, frames - start);
        block.setSize(1, n, false, false, true);
        std::copy_n(x.data() + start, n, block.getWritePointer(0));
        p.processBlock(block, midi);
        std::copy_n(block.getReadPointer(0), n, y.data() + start);
    }
    const int from = int((backAt + 1.5) * m.rate);
    const int n = int(2.0 * m.rate) - latency;
    const int before = vnttest::BestLag(x.data() + period, y.data() + period, int(0.5 * m.rate), latency - 300,
                                        latency + 300);
    const int after = vnttest::BestLag(x.data() + from, y.data() + from, n, latency - 300, latency + 300);
    std::printf("%.0f Hz, kind %d, pitch %.2f for %.2f s: latency %d, before %d, after %d\n", m.rate, int(m.kind),
                m.pitch, m.seconds, latency, before, after);
    EXPECT_EQ(before, latency);
    if (m.noise)
        EXPECT_NEAR(after, latency, 1);
    else
        EXPECT_EQ(after, latency);
}

INSTANTIATE_TEST_SUITE_P(Moves, ProcessorDrift,
                         ::testing::Values(Move{ 44100.0, 0.75f, 2.0 }, Move{ 44100.0, 0.5f, 2.0 },
                                           Move{ 44100.0, 1.26f, 1.0 }, Move{ 44100.0, 0.71f, 1.0 },
                                           Move{ 48000.0, 1.5f, 1.3 }, Move{ 96000.0, 0.6f, 1.0 },
                                           Move{ 44100.0, 0.5f, 2.0, Kind::glide }, Move{ 44100.0, 2.0f, 1.7, Kind::glide },
                                           Move{ 44100.0, 1.0f, 1.0, Kind::freeze },
                                           Move{ 48000.0, 1.0f, 0.33, Kind::freeze },
                                           Move{ 44100.0, 0.75f, 1.0, Kind::hold, true },
                                           Move{ 44100.0, 1.26f, 1.0, Kind::hold, true },
                                           Move{ 44100.0, 2.0f, 1.0, Kind::hold, true },
                                           Move{ 48000.0, 0.75f, 1.0, Kind::hold, true },
                                           Move{ 48000.0, 1.26f, 1.0, Kind::hold, true },
                                           Move{ 48000.0, 2.0f, 1.0, Kind::hold, true },
                                           Move{ 96000.0, 0.75f, 1.0, Kind::hold, true },
                                           Move{ 96000.0, 1.26f, 1.0, Kind::hold, true },
                                           Move{ 96000.0, 2.0f, 1.0, Kind::hold, true },
                                           Move{ 44100.0, 0.5f, 2.0, Kind::glide, true }),
                         moveName);
} // namespace
