// The hybrid engine's latency, measured on the output: after the pitch leaves 1 and comes back
// exactly, or a freeze at 1 ends, the wet signal is the input delayed by the reported latency
// again, whole frames and all (noise, whose delay by cross-correlation no onset can put right
// by chance, and whose correlation with the input falls with any phase left on it or any
// interpolation between frames); and the reported latency is the stream's at any time, not
// only before its first cycle.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "hybrid/CTessalineProCore.h"
#include "support/AudioMeasures.h"
#include "support/EngineStreaming.h"
#include "support/ModeEngine.h"
#include "support/TestSignals.h"
#include "vntResult.h"

namespace
{
struct Excursion
{
    float rate;
    float pitch;    // held from 1 s for `seconds`, then exactly 1 again
    bool freeze;    // frozen (at pitch 1) instead
    double seconds;
};

void PrintTo(const Excursion& c, std::ostream* os)
{
    *os << c.rate << " Hz, " << (c.freeze ? "freeze" : "pitch ") << (c.freeze ? "" : std::to_string(c.pitch))
        << " for " << c.seconds << " s";
}

constexpr double kMoveAt = 1.0;

class HybridExcursion : public ::testing::TestWithParam<Excursion>
{
};

TEST_P(HybridExcursion, WetReturnsToTheReportedLatency)
{
    const Excursion c = GetParam();
    const double backAt = kMoveAt + c.seconds;
    HybridEngine e(1, c.rate);
    ASSERT_EQ(e.result, kVntOk);
    float one = 1.0f;
    ASSERT_EQ(e->SetStretchPitchFactor(1.0f, one, false), kVntOk);
    const int latency = e->GetLatency();
    const int frames = static_cast<int>((backAt + 3.5) * c.rate);
    const std::vector<float> x = vnttest::MakeNoise(11, frames, 0.5f);
    // The pitch follows the input position, as a host's automation follows its timeline.
    EngineStreamOptions o = HostPlayback();
    int refused = 0;
    o.beforeCycle = [&](int) {
        const double t = static_cast<double>(e->GetInputPosition()) / c.rate;
        const bool moved = t >= kMoveAt && t < backAt;
        float pitch = moved && !c.freeze ? c.pitch : 1.0f;
        if (e->SetStretchPitchFactor(1.0f, pitch, true) != kVntOk)
            ++refused;
        if (c.freeze && e->SetFreeze(moved, true) != kVntOk)
            ++refused;
    };
    const EngineStreamResult r = EngineStream(*e.engine, EngineChannels(x, 1), o);
    ASSERT_EQ(refused, 0);
    const std::vector<float>& y = r.output[0];
    const int n = static_cast<int>(1.5 * c.rate);
    const int from = static_cast<int>((backAt + 1.5) * c.rate);
    ASSERT_GT(static_cast<int>(y.size()), from + n + latency + 300);
    const int start = static_cast<int>(0.3 * c.rate);
    const int before = vnttest::BestLag(x.data() + start, y.data() + start, static_cast<int>(0.5 * c.rate),
                                        latency - 300, latency + 300);
    const int after = vnttest::BestLag(x.data() + from, y.data() + from, n, latency - 300, latency + 300);
    const double match = vnttest::CorrelationAt(x.data() + from, y.data() + from, n, latency);
    std::printf("%.0f Hz, %s %.2f and back: latency %d, wet delay before %d, after %d, correlation 1 - %.1e\n",
                c.rate, c.freeze ? "freeze at" : "pitch", c.pitch, latency, before, after, 1.0 - match);
    EXPECT_EQ(before, latency);
    EXPECT_EQ(after, latency);
    EXPECT_GT(match, 0.999) << "the input, delayed by the latency";
    EXPECT_EQ(e->GetLatency(), latency) << "the stream's latency, reported after the excursion too";
}

std::vector<Excursion> Excursions()
{
    std::vector<Excursion> cases;
    for (float rate : {44100.0f, 48000.0f, 96000.0f})
    {
        for (float pitch : {0.75f, 1.26f, 2.0f})
            cases.push_back({rate, pitch, false, 1.0});
        cases.push_back({rate, 1.0f, true, 2.0});
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Rates, HybridExcursion, ::testing::ValuesIn(Excursions()));

// The latency a library caller reads is the stream's whenever it asks: after creation, after
// the factor that precedes the first cycle, after the first cycle and deep into the stream,
// at the factor the stream started with (pitch 1 as the plug-in starts, or another).
TEST(HybridLatency, IsTheStreamsAtAnyTime)
{
    struct Case
    {
        float rate;
        float pitch;
        int latency; // the nested core's FFT / 2 + 2, less the pitch's share w - w / pitch
    } cases[] = {{44100.0f, 1.0f, 2050}, {48000.0f, 1.0f, 2050}, {96000.0f, 1.0f, 4098},
                 {44100.0f, 1.5f, 1367}, {96000.0f, 0.75f, 5463}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.rate << " Hz, pitch " << c.pitch);
        HybridEngine e(2, c.rate);
        ASSERT_EQ(e.result, kVntOk);
        const int created = e->GetLatency();
        float pitch = c.pitch;
        ASSERT_EQ(e->SetStretchPitchFactor(1.0f, pitch, false), kVntOk);
        EXPECT_EQ(e->GetLatency(), c.latency);
        if (c.pitch == 1.0f)
        {
            EXPECT_EQ(created, c.latency);
        }
        const EngineSignal silence(2, std::vector<float>(static_cast<size_t>(e->GetInitialFramesNeeded()), 0.0f));
        EngineStream(*e.engine, silence, HostPlayback());
        EXPECT_EQ(e->GetLatency(), c.latency) << "after the first cycle";
        const EngineSignal noise = EngineNoise(2, static_cast<int>(3.0 * c.rate), 4, 0.3f);
        EngineStream(*e.engine, noise, HostPlayback());
        EXPECT_EQ(e->GetLatency(), c.latency) << "three seconds into the stream";
        const int reset = e->Reset();
        EXPECT_EQ(reset, -e->GetLatency()) << "a reset returns minus the latency it reports";
    }
}
} // namespace
