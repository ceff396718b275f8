// An engine that runs fewer channels than it was made for plays, on those channels, exactly
// what an engine made for that many plays: sample for sample, at several pitches and timbres,
// with and without a freeze, narrowed right after its creation or after a stream on all of
// its channels. Widened back to all of them, straight after a stream on fewer or after a
// reset, it plays what a fresh engine made for them plays. One table over the modes and
// channel counts; each case prints itself.

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <vector>

#include "support/EngineStreaming.h"
#include "support/ModeEngine.h"
#include "support/TestSignals.h"
#include "vntResult.h"

namespace
{
constexpr float kRate = 44100.0f;
constexpr int kFrames = 44100; // 1 s
// Cycles (of 512 input frames at pitch 1) at which the settings change.
constexpr int kSettingsCycle = 8;
constexpr int kFreezeCycle = 30;
constexpr int kThawCycle = 55;

struct Case
{
    int mode;
    int made; // channels the engine is made for
    int run;  // channels it runs
    float pitch;
    float formant;
    bool freeze;
};

std::ostream& operator<<(std::ostream& os, const Case& c)
{
    return os << ModeName(c.mode) << ", made for " << c.made << ", running " << c.run << ", pitch " << c.pitch
              << ", formant " << c.formant << (c.freeze ? ", frozen for a while" : "");
}

const Case kCases[] = {
    { kVntEngineHybrid, 2, 1, 1.0f, 1.0f, false },
    { kVntEngineHybrid, 2, 1, 0.75f, 1.0f, true },
    { kVntEngineHybrid, 2, 1, 1.5f, 0.8f, false },
    { kVntEngineHybrid, 2, 1, 0.6f, 1.3f, true },
    { kVntEngineHybrid, 8, 1, 1.0f, 1.0f, false },
    { kVntEngineHybrid, 8, 1, 1.5f, 0.8f, true },
    { kVntEngineHybrid, 8, 2, 0.75f, 1.0f, false },
    { kVntEngineHybrid, 8, 2, 0.6f, 1.3f, true },
    { kVntEnginePhaseVocoder, 2, 1, 0.75f, 1.0f, true },
    { kVntEnginePhaseVocoder, 8, 2, 1.5f, 1.0f, false },
    { kVntEngineMobile, 2, 1, 1.5f, 1.0f, true },
    { kVntEngineMobile, 8, 2, 0.75f, 1.0f, false },
};

// A voice-like tone per channel (its own fundamental, twelve harmonics), clicks and a little
// noise: peaks, onsets and a noisy floor, different on every channel.
EngineSignal Material(int channels, int frames = kFrames)
{
    EngineSignal s;
    for (int c = 0; c < channels; ++c)
    {
        std::vector<vnttest::Partial> partials;
        const double f0 = 110.0 * (1.0 + 0.2 * c);
        for (int k = 1; k <= 12; ++k)
            partials.push_back({ f0 * k, 0.3 / k, 0.1 * k * (c + 1) });
        auto x = vnttest::MakePartials(partials, kRate, frames);
        const auto clicks = vnttest::MakeClickTrain(13230, 4410 + 97 * c, frames, 0.8f);
        const auto noise = vnttest::MakeNoise(uint32_t(17 + c), frames, 0.02f);
        for (int i = 0; i < frames; ++i)
            x[size_t(i)] += clicks[size_t(i)] + noise[size_t(i)];
        s.push_back(std::move(x));
    }
    return s;
}

// The input through the engine as a host plays it, the case's settings handed over between
// cycles once the output has passed the latency.
EngineSignal Play(CTessalineProV3DirectIf& engine, const EngineSignal& input, const Case& c)
{
    EngineStreamOptions options = HostPlayback();
    options.beforeCycle = [&](int cycle) {
        if (cycle == kSettingsCycle)
        {
            float pitch = c.pitch;
            EXPECT_EQ(engine.SetStretchPitchFactor(1.0f, pitch, true), kVntOk);
            engine.SetFormantFactor(c.formant);
        }
        if (c.freeze && (cycle == kFreezeCycle || cycle == kThawCycle))
        {
            EXPECT_EQ(engine.SetFreeze(cycle == kFreezeCycle, true), kVntOk);
        }
    };
    return EngineStream(engine, input, options).output;
}

void ExpectSame(const EngineSignal& actual, const EngineSignal& expected, const char* what)
{
    ASSERT_EQ(actual.size(), expected.size()) << what;
    for (size_t c = 0; c < expected.size(); ++c)
    {
        ASSERT_EQ(actual[c].size(), expected[c].size()) << what << ", channel " << c;
        const auto [a, e] = std::mismatch(actual[c].begin(), actual[c].end(), expected[c].begin());
        EXPECT_TRUE(a == actual[c].end()) << what << ": channel " << c << " differs from frame "
                                          << (a - actual[c].begin()) << " on (" << *a << " for " << *e << ")";
    }
}
} // namespace

TEST(EngineActiveChannels, AnEngineRunningFewerChannelsPlaysAsOneMadeForThem)
{
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(::testing::PrintToString(c));
        const EngineSignal input = Material(c.run);
        ModeEngine fresh(c.mode, c.run, kRate);
        ASSERT_EQ(fresh.result, kVntOk);
        const EngineSignal expected = Play(*fresh.engine, input, c);
        float peak = 0.0f;
        for (float v : expected[0])
            peak = std::max(peak, std::abs(v));
        ASSERT_GT(peak, 0.1f) << "the material did not come through";

        ModeEngine wide(c.mode, c.made, kRate);
        ASSERT_EQ(wide.result, kVntOk);
        ASSERT_EQ(wide->SetActiveChannels(c.run), kVntOk);
        ExpectSame(Play(*wide.engine, input, c), expected, "narrowed after creation");

        // Widened back to every channel (a mono track given a stereo layout): the stream starts
        // over as on an engine made for them.
        const EngineSignal allInput = Material(c.made, kFrames / 2);
        ModeEngine full(c.mode, c.made, kRate);
        ASSERT_EQ(full.result, kVntOk);
        const EngineSignal allExpected = Play(*full.engine, allInput, c);
        ASSERT_EQ(wide->SetActiveChannels(c.made), kVntOk);
        ExpectSame(Play(*wide.engine, allInput, c), allExpected, "widened after a stream on fewer channels");

        // Narrowed again after that stream on every channel.
        ASSERT_EQ(wide->SetActiveChannels(c.run), kVntOk);
        ExpectSame(Play(*wide.engine, input, c), expected, "narrowed after a stream on all channels");

        // Reset first, then widened, as the processor does at a prepare that keeps its engine.
        wide->Reset();
        ASSERT_EQ(wide->SetActiveChannels(c.made), kVntOk);
        ExpectSame(Play(*wide.engine, allInput, c), allExpected, "reset, then widened");
    }
}

// A count outside 1 .. the channels made for is refused and changes nothing: the engine then
// plays as one that was never asked.
TEST(EngineActiveChannels, ACountOutsideTheChannelsMadeForIsRefused)
{
    const Case c{ kVntEngineHybrid, 2, 2, 0.75f, 1.0f, false };
    const EngineSignal input = Material(2);
    ModeEngine plain(c.mode, c.made, kRate);
    ASSERT_EQ(plain.result, kVntOk);
    const EngineSignal expected = Play(*plain.engine, input, c);
    for (int count : { 0, 3, 48 })
    {
        SCOPED_TRACE(count);
        ModeEngine asked(c.mode, c.made, kRate);
        ASSERT_EQ(asked.result, kVntOk);
        EXPECT_EQ(asked->SetActiveChannels(count), kVntChannelsOutOfRange);
        ExpectSame(Play(*asked.engine, input, c), expected, "after the refusal");
    }
}
