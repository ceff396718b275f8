// Timing of the processor's wet signal after pitch moves, measured on the output by
// cross-correlation with the input: once the pitch is back at 1 (after a held factor, a glide,
// a freeze, or many moves in a row from a host that also cuts its blocks at random), the output
// is the input delayed by exactly the latency the host was told. A click train's onsets reset
// the vocoder's phases by themselves; noise has none, so its delay after a move is the phases'
// as the move left them, and its correlation with the input at the latency falls with any
// phase left on it or any interpolation between frames (a fraction of a frame of delay).

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <ostream>
#include <random>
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
    bool noise = false; // noise instead of clicks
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
    const double match = vnttest::CorrelationAt(x.data() + from, y.data() + from, n, latency);
    std::printf("%.0f Hz, kind %d, pitch %.2f for %.2f s: latency %d, before %d, after %d, correlation 1 - %.1e\n",
                m.rate, int(m.kind), m.pitch, m.seconds, latency, before, after, 1.0 - match);
    EXPECT_EQ(before, latency);
    EXPECT_EQ(after, latency);
    if (m.noise)
    {
        EXPECT_GT(match, 0.999) << "the input, delayed by the latency";
    }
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
                                           Move{ 44100.0, 0.5f, 2.0, Kind::glide, true },
                                           Move{ 44100.0, 1.0f, 2.0, Kind::freeze, true },
                                           Move{ 48000.0, 1.0f, 2.0, Kind::freeze, true },
                                           Move{ 96000.0, 1.0f, 2.0, Kind::freeze, true }),
                         moveName);

// A mono processor at rate with host blocks of at most maxBlock frames.
void prepareMono(TessalinePluginV2& p, double rate, int maxBlock)
{
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add(juce::AudioChannelSet::mono());
    layout.outputBuses.add(juce::AudioChannelSet::mono());
    ASSERT_TRUE(p.setBusesLayout(layout));
    p.prepareToPlay(rate, maxBlock);
}

// A session of a host that moves the pitch for 20 s (jumps and glides to 0.5 .. 2, some to
// exactly 1 on the way), in some sessions the freeze switch too, and cuts its blocks at random
// (1 to 1024 frames, half of them below 65); then the pitch rests at 1. Right after and half a
// minute later, the wet signal is the input at the latency, whole frames and all.
struct Session
{
    double rate;
    std::uint32_t seed;
    bool freezes;
};

class ProcessorSession : public ::testing::TestWithParam<Session>
{
};

void PrintTo(const Session& s, std::ostream* os)
{
    *os << s.rate << " Hz, seed " << s.seed << (s.freezes ? ", with freezes" : "");
}

std::string sessionName(const ::testing::TestParamInfo<Session>& info)
{
    const auto& s = info.param;
    return std::to_string(int(s.rate)) + "Hz_seed" + std::to_string(s.seed) + (s.freezes ? "_freezes" : "");
}

TEST_P(ProcessorSession, WetIsTheInputAtTheLatencyAfterRandomMoves)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    const Session s = GetParam();
    constexpr int maxBlock = 1024;
    TessalinePluginV2 p;
    prepareMono(p, s.rate, maxBlock);
    const int latency = p.getLatencySamples();
    const double movesFrom = 1.0, movesTo = 21.0, lateAt = movesTo + 30.0;
    const int frames = int((lateAt + 1.0) * s.rate) + latency + 300;
    const auto x = vnttest::MakeNoise(s.seed + 100, frames, 0.5f);
    std::vector<float> y(static_cast<size_t>(frames));
    juce::AudioBuffer<float> block(1, maxBlock);
    juce::MidiBuffer midi;
    auto* pitch = p.findParameterByIndex(pitchDefinition.index);
    auto* freeze = p.findParameterByIndex(freezeDefinition.index);

    std::mt19937 random(s.seed);
    const auto uniform = [&](double a, double b) { return std::uniform_real_distribution<double>(a, b)(random); };
    double segmentStart = movesFrom, segmentEnd = movesFrom, from = 0.5, to = 0.5;
    bool glide = false, frozen = false;
    int moves = 0, freezes = 0;
    for (int start = 0; start < frames;)
    {
        const unsigned longest = random() % 2 != 0 ? 64u : unsigned(maxBlock);
        const int n = std::min(frames - start, 1 + int(random() % longest));
        const double t = start / s.rate;
        double value = 0.5;
        if (t >= movesFrom && t < movesTo)
        {
            if (t >= segmentEnd)
            {
                from = to; // where the last segment ended
                segmentStart = t;
                segmentEnd = t + uniform(0.05, 0.5);
                to = uniform(0.0, 8.0) < 1.0 ? 0.5 : uniform(0.0, 1.0);
                glide = uniform(0.0, 1.0) < 0.5;
                if (s.freezes && uniform(0.0, 6.0) < 1.0)
                {
                    frozen = !frozen;
                    ++freezes;
                }
                ++moves;
            }
            const double share = glide ? std::min(1.0, (t - segmentStart) / (segmentEnd - segmentStart)) : 1.0;
            value = from + (to - from) * share;
        }
        else if (t >= movesTo)
        {
            frozen = false;
        }
        pitch->setValue(float(value));
        freeze->setValue(frozen ? 1.0f : 0.0f);
        block.setSize(1, n, false, false, true);
        std::copy_n(x.data() + start, n, block.getWritePointer(0));
        p.processBlock(block, midi);
        std::copy_n(block.getReadPointer(0), n, y.data() + start);
        start += n;
    }
    ASSERT_GT(moves, 40);
    if (s.freezes)
    {
        ASSERT_GT(freezes, 4);
    }

    const int n = int(1.0 * s.rate);
    for (double at : { movesTo + 1.5, lateAt })
    {
        SCOPED_TRACE(testing::Message() << at - movesTo << " s after the moves");
        const int first = int(at * s.rate);
        const int lag = vnttest::BestLag(x.data() + first, y.data() + first, n, latency - 300, latency + 300);
        const double match = vnttest::CorrelationAt(x.data() + first, y.data() + first, n, latency);
        std::printf("%.0f Hz, seed %u%s, %.1f s after %d moves: latency %d, delay %d, correlation 1 - %.1e\n", s.rate,
                    s.seed, s.freezes ? " with freezes" : "", at - movesTo, moves, latency, lag, 1.0 - match);
        EXPECT_EQ(lag, latency);
        EXPECT_GT(match, 0.999) << "the input, delayed by the latency";
    }
}

INSTANTIATE_TEST_SUITE_P(Hosts, ProcessorSession,
                         ::testing::Values(Session{ 44100.0, 1, false }, Session{ 48000.0, 2, false },
                                           Session{ 96000.0, 3, false }, Session{ 44100.0, 4, true },
                                           Session{ 48000.0, 5, true }, Session{ 96000.0, 6, true }),
                         sessionName);

// Largest step between neighbouring samples of y[from .. to-1]: a click stands out of a tone's
// own. (A pitch jump turns the tone's slope at once, which its second difference shows at the
// move out as much as at the return; the steps stay the tone's.)
double largestStep(const std::vector<float>& y, int from, int to)
{
    double most = 0.0;
    for (int i = std::max(from, 1); i < to; ++i)
        most = std::max(most, std::fabs(double(y[i]) - y[i - 1]));
    return most;
}

// No click where the wet signal goes back to the pass-through: around the return from a freeze
// and from held factors, a tone steps no further from sample to sample than it does on either
// side of the return (the frames before and after it are cross-faded, and the resampler's rate
// moves by a fraction of a per mille).
TEST(ProcessorReturn, NoClick)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    const double rate = 44100.0;
    constexpr int blockSize = 512;
    struct Case
    {
        Kind kind;
        float pitch;
    };
    for (const Case c : { Case{ Kind::freeze, 1.0f }, Case{ Kind::hold, 0.75f }, Case{ Kind::hold, 1.26f },
                          Case{ Kind::hold, 2.0f } })
    {
        SCOPED_TRACE(testing::Message() << (c.kind == Kind::freeze ? "freeze" : "pitch ") << c.pitch);
        TessalinePluginV2 p;
        prepareMono(p, rate, blockSize);
        const int latency = p.getLatencySamples();
        const double moveAt = 1.0, backAt = 2.5;
        const int frames = int((backAt + 2.5) * rate) + latency;
        const auto x = vnttest::MakeSine(440.0, rate, frames, 0.5);
        std::vector<float> y(static_cast<size_t>(frames));
        juce::AudioBuffer<float> block(1, blockSize);
        juce::MidiBuffer midi;
        auto* pitch = p.findParameterByIndex(pitchDefinition.index);
        auto* freeze = p.findParameterByIndex(freezeDefinition.index);
        for (int start = 0; start < frames; start += blockSize)
        {
            const double t = start / rate;
            const bool moved = t >= moveAt && t < backAt;
            if (c.kind == Kind::freeze)
                freeze->setValue(moved ? 1.0f : 0.0f);
            else
                pitch->setValue(moved ? normalisedPitch(c.pitch) : 0.5f);
            const int n = std::min(blockSize, frames - start);
            block.setSize(1, n, false, false, true);
            std::copy_n(x.data() + start, n, block.getWritePointer(0));
            p.processBlock(block, midi);
            std::copy_n(block.getReadPointer(0), n, y.data() + start);
        }
        const auto at = [&](double t) { return int(t * rate) + latency; };
        const double during = largestStep(y, at(moveAt + 0.5), at(backAt - 0.2));
        const double after = largestStep(y, at(backAt + 1.0), at(backAt + 2.0));
        const double around = largestStep(y, at(backAt - 0.2), at(backAt + 1.0));
        std::printf("%s %.2f: largest step during %.5f, around the return %.5f, after %.5f\n",
                    c.kind == Kind::freeze ? "freeze" : "pitch", c.pitch, during, around, after);
        EXPECT_LT(around, 1.05 * std::max(during, after));
    }
}
} // namespace
