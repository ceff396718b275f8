// The real-time pitcher with the library's engines: latency by sample rate, a shifted tone,
// and no cycle larger than the engine's own limit over glides and held factors. The plug-in
// ships with these engines, so each must be made at every rate.

#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "processor/CTessalineRTPitcher_V2.h"
#include "support/AudioMeasures.h"
#include "support/TestParameterHost.h"
#include "support/TestSignals.h"
#include "vntResult.h"

using namespace TessalinePitchV2;

namespace
{

EngineFactory factoryFor(int mode)
{
    EngineFactory f;
    f.mode = mode;
    return f;
}

int fftSizeFor(int rate)
{
    int size = 2048;
    for (int limit = 32000; rate >= limit && size < 32768; limit *= 2)
        size *= 2;
    return size;
}

// Engine latency plus twice the initial need: the hybrid core's is 2 + F/2 and 5F/8, the
// phase-vocoder core's 2 + F/2 and F/2, for the FFT size F of the rate.
int expectedLatency(int mode, int rate)
{
    const int f = fftSizeFor(rate);
    return mode == kVntEngineHybrid ? 2 + f / 2 + 2 * (f / 8 + f / 2) : 2 + f / 2 + f;
}

} // namespace

TEST(PluginPitcherEngine, DefaultModeIsTheHybridCore)
{
    EXPECT_EQ(EngineFactory{}.mode, kVntEngineHybrid);
}

TEST(PluginPitcherEngine, LatencyBySampleRate)
{
    EXPECT_EQ(expectedLatency(kVntEngineHybrid, 44100), 7170);
    EXPECT_EQ(expectedLatency(kVntEngineHybrid, 48000), 7170);
    for (const int mode : { int(kVntEngineHybrid), int(kVntEnginePhaseVocoder) })
        for (const int rate : { 22050, 44100, 48000, 96000, 192000 })
        {
            SCOPED_TRACE(testing::Message() << "mode " << mode << ", " << rate << " Hz");
            CTessalineRTPitcher_V2 pitcher(nullptr, factoryFor(mode));
            ASSERT_EQ(pitcher.init(rate, 2), CTessalineRTPitcher_V2::kReady);
            ASSERT_TRUE(pitcher.hasEngine());
            EXPECT_EQ(pitcher.getLatency(), expectedLatency(mode, rate));
        }
}

TEST(PluginPitcherEngine, ToneComesOutShifted)
{
    constexpr int rate = 44100;
    for (const int mode : { int(kVntEngineHybrid), int(kVntEnginePhaseVocoder) })
    {
        SCOPED_TRACE(testing::Message() << "mode " << mode);
        test::HostWithParameters h;
        CTessalineRTPitcher_V2 pitcher(&h.host.shared.pitcher, factoryFor(mode));
        ASSERT_EQ(pitcher.init(rate, 1), CTessalineRTPitcher_V2::kReady);
        ASSERT_TRUE(pitcher.hasEngine());
        h.params.pitch->setValue(0.75f); // factor 2^0.5

        auto x = vnttest::MakeSine(440.0, rate, 3 * rate, 0.5);
        for (int pos = 0; pos < int(x.size()); pos += 512)
        {
            float* ch[1] = { x.data() + pos };
            ASSERT_EQ(pitcher.process(ch, std::min(512, int(x.size()) - pos), ch), 0);
        }
        const float* tail = x.data() + 2 * rate;
        const double expected = 440.0 * std::sqrt(2.0);
        EXPECT_NEAR(vnttest::ToneFrequency(tail, rate, expected, 40.0, rate), expected, 1.0);
        EXPECT_GT(vnttest::Rms(tail, rate), 0.2);
    }
}

// The hybrid engine through the pitcher over glides (the pitch moving every block, 0.5 to 2
// and back) and held factors (each reached at once and held while the correction works it
// off), at the plug-in's common rates and in blocks of odd sizes: every cycle's output fits
// what the pitcher reserved for it, none is dropped, and the output stays finite.
TEST(PluginPitcherEngine, NoCycleOutgrowsItsLimitOverGlidesAndHeldFactors)
{
    for (const int rate : { 44100, 48000, 96000 })
    {
        SCOPED_TRACE(testing::Message() << rate << " Hz");
        CTessalineRTPitcher_V2 pitcher;
        ASSERT_EQ(pitcher.init(rate, 2), CTessalineRTPitcher_V2::kReady);
        ASSERT_TRUE(pitcher.hasEngine());
        const int frames = 8 * rate;
        std::vector<float> left = vnttest::MakeNoise(3, frames, 0.5f), right = vnttest::MakeNoise(4, frames, 0.5f);
        const int blocks[] = { 512, 33, 1024, 4096, 100, 2048, 7 };
        bool finite = true;
        int n = 0;
        for (int pos = 0, b = 0; pos < frames; pos += n, ++b)
        {
            n = std::min(blocks[b % 7], frames - pos);
            const double t = double(pos) / rate;
            float pitch = 1.0f;
            if (t < 4.0) // a glide out and back, twice per second
                pitch = float(std::pow(2.0, std::sin(2.0 * M_PI * t / 2.0)));
            else // held factors, a second each
                pitch = t < 5.0 ? 0.5f : t < 6.0 ? 2.0f : t < 7.0 ? 0.75f : 1.0f;
            pitcher.setPitchFactor(pitch);
            float* ch[2] = { left.data() + pos, right.data() + pos };
            ASSERT_EQ(pitcher.process(ch, n, ch), 0);
            for (int i = 0; i < n && finite; ++i)
                finite = std::isfinite(ch[0][i]) && std::isfinite(ch[1][i]);
        }
        EXPECT_EQ(pitcher.getOversizedCycles(), 0);
        EXPECT_TRUE(finite);
        EXPECT_GT(pitcher.getFramesProduced(), frames - pitcher.getLatency() - 8192);
    }
}
