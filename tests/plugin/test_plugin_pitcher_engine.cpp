// The real-time pitcher with the library's engines: latency by sample rate and a shifted tone.
// A mode whose core this build does not offer yet is skipped.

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

bool engineAvailable(int mode, int rate)
{
    CTessalineProV3DirectIf* engine = nullptr;
    const int result = CTessalineProV3DirectIf::CreateInstance(&engine, 1, float(rate), mode, 0.1f);
    CTessalineProV3DirectIf::DestroyInstance(engine);
    return result == kVntOk;
}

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
    int tested = 0;
    for (const int mode : { int(kVntEngineHybrid), int(kVntEnginePhaseVocoder) })
        for (const int rate : { 22050, 44100, 48000, 96000, 192000 })
        {
            if (!engineAvailable(mode, rate))
                continue;
            SCOPED_TRACE(testing::Message() << "mode " << mode << ", " << rate << " Hz");
            CTessalineRTPitcher_V2 pitcher(nullptr, factoryFor(mode));
            ASSERT_EQ(pitcher.init(rate, 2), 0);
            EXPECT_EQ(pitcher.getLatency(), expectedLatency(mode, rate));
            ++tested;
        }
    if (tested == 0)
        GTEST_SKIP() << "no engine core in this build yet";
}

TEST(PluginPitcherEngine, ToneComesOutShifted)
{
    constexpr int rate = 44100;
    int tested = 0;
    for (const int mode : { int(kVntEngineHybrid), int(kVntEnginePhaseVocoder) })
    {
        if (!engineAvailable(mode, rate))
            continue;
        SCOPED_TRACE(testing::Message() << "mode " << mode);
        test::HostWithParameters h;
        CTessalineRTPitcher_V2 pitcher(&h.host.shared.pitcher, factoryFor(mode));
        ASSERT_EQ(pitcher.init(rate, 1), 0);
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
        ++tested;
    }
    if (tested == 0)
        GTEST_SKIP() << "no engine core in this build yet";
}
