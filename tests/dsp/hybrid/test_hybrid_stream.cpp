// The hybrid engine over long and changing streams, measured on the output: click timing
// over a minute, channel separation, freeze and release, and a fast pitch glide. Host block
// sizes are in test_engine_modes with every mode.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "engine/CTessalineProV3Direct.h"
#include "hybrid/CTessalineProCore.h"
#include "support/AudioMeasures.h"
#include "support/EngineStreaming.h"
#include "support/ModeEngine.h"
#include "support/TestSignals.h"
#include "vntResult.h"

namespace
{
constexpr float kRate = 44100.0f;
#if defined(__SANITIZE_ADDRESS__)
constexpr double kClickSeconds = 15.0; // sanitizer builds: the same check on a shorter train
#else
constexpr double kClickSeconds = 60.0;
#endif

using Hybrid = HybridEngine;

std::vector<float> HarmonicTone(double f0, int frames, double gain = 0.2)
{
    std::vector<float> x(static_cast<size_t>(frames), 0.0f);
    for (int h = 1; h * f0 < 5000.0; ++h)
    {
        const double w = 2.0 * M_PI * f0 * h / kRate;
        for (int i = 0; i < frames; ++i)
            x[i] += static_cast<float>(gain / h * std::sin(w * i + 0.3 * h));
    }
    return x;
}

// Clicks every quarter second at pitch 1.5: each comes out where the latency puts it, to
// within two frames at the end of the minute as at its start, and stays a click.
TEST(HybridStream, ClickTrainKeepsItsTimingAndItsSharpness)
{
    Hybrid e(1);
    ASSERT_EQ(e.result, kVntOk);
    float pitch = 1.5f;
    ASSERT_EQ(e->SetStretchPitchFactor(1.0f, pitch, false), kVntOk);
    const int latency = e->GetLatency();
    const int period = 11025;
    const int first = 5000;
    const int frames = static_cast<int>(kClickSeconds * kRate);
    const std::vector<float> clicks = vnttest::MakeClickTrain(period, first, frames, 0.8f);
    EngineStreamOptions o = HostPlayback();
    int mostMarks = 0;
    o.beforeCycle = [&](int) { mostMarks = std::max(mostMarks, e.Core().GetMarkCount()); };
    const EngineStreamResult r = EngineStream(*e.engine, EngineChannels(clicks, 1), o);
    const std::vector<float>& y = r.output[0];
    EXPECT_LE(mostMarks, 2048) << "the mark list stays within its reserve (no growth while streaming)";

    int measured = 0;
    int worstOffset = 0;
    double worstShare = 1.0;
    for (int t = first; t + latency + period / 2 < static_cast<int>(y.size()); t += period)
    {
        const int expected = t + latency;
        const int from = expected - 2048;
        int peakAt = 0;
        vnttest::PeakAbs(y.data() + from, 4096, &peakAt);
        const int offset = from + peakAt - expected;
        worstOffset = std::max(worstOffset, std::abs(offset));
        // Sharp: most of the energy around the click lies within 2 ms of its peak.
        const double near = vnttest::Rms(y.data() + from + peakAt - 88, 177);
        const double wide = vnttest::Rms(y.data() + from, 4096);
        const double share = (near * near * 177) / (wide * wide * 4096);
        worstShare = std::min(worstShare, share);
        ++measured;
    }
    RecordProperty("worst_offset", worstOffset);
    RecordProperty("worst_share_permille", static_cast<int>(1000.0 * worstShare));
    EXPECT_GE(measured, static_cast<int>(kClickSeconds * 4) - 2);
    EXPECT_LE(worstOffset, 2) << "no drift: every click within 2 frames of its place";
    EXPECT_GT(worstShare, 0.9) << "clicks stay sharp";
    EXPECT_TRUE(EngineAllFinite(r.output));
}

TEST(HybridStream, LeftOnlyInputKeepsTheRightChannelSilent)
{
    Hybrid e(2);
    ASSERT_EQ(e.result, kVntOk);
    float pitch = 1.5f;
    ASSERT_EQ(e->SetStretchPitchFactor(1.0f, pitch, false), kVntOk);
    const int frames = static_cast<int>(1.5 * kRate);
    EngineSignal input{HarmonicTone(220.0, frames), std::vector<float>(static_cast<size_t>(frames), 0.0f)};
    const EngineStreamResult r = EngineStream(*e.engine, input, HostPlayback());
    const int n = static_cast<int>(r.output[0].size());
    EXPECT_GT(vnttest::Rms(r.output[0].data(), n), 0.05);
    EXPECT_LT(vnttest::PeakAbs(r.output[1].data(), n), 1e-6);
}

// A tone, a freeze through silence (taking no input, or analysing it as the plug-in asks),
// then the release into a new tone.
class HybridFreeze : public ::testing::TestWithParam<bool>
{
};

TEST_P(HybridFreeze, HoldsTheToneAndReleases)
{
    const bool keepAnalysing = GetParam();
    Hybrid e(2);
    ASSERT_EQ(e.result, kVntOk);
    float pitch = 1.25f;
    ASSERT_EQ(e->SetStretchPitchFactor(1.0f, pitch, false), kVntOk);
    const std::vector<float> before = HarmonicTone(300.0, static_cast<int>(1.2 * kRate));
    EngineStreamResult r = EngineStream(*e.engine, EngineChannels(before, 2), HostPlayback());
    const int tail = 8192;
    const double level = vnttest::Rms(r.output[0].data() + r.output[0].size() - tail, tail);
    ASSERT_GT(level, 0.05);

    ASSERT_EQ(e->SetFreeze(true, keepAnalysing), kVntOk);
    const std::vector<float> frozen = EngineRunOnSilence(*e.engine, 2, 120, [&](int cycle, int need) {
        if (cycle > 0)
        {
            EXPECT_EQ(need, keepAnalysing ? 512 : 0) << "input only while analysing";
        }
    })[0];
    ASSERT_GT(frozen.size(), static_cast<size_t>(kRate));
    // Steady: every 4096-frame block of the held second within 2 dB of the level before.
    const std::vector<double> env = vnttest::BlockEnvelope(frozen.data() + 8192, static_cast<int>(frozen.size()) - 8192, 4096);
    for (size_t b = 0; b < env.size(); ++b)
        EXPECT_NEAR(vnttest::Db(env[b], level), 0.0, 2.0) << "block " << b;
    const double f = vnttest::ToneFrequency(frozen.data() + frozen.size() - 16384, 16384, 300.0 * pitch, 20.0, kRate);
    EXPECT_NEAR(vnttest::Cents(f, 300.0 * pitch), 0.0, 5.0);

    ASSERT_EQ(e->SetFreeze(false, false), kVntOk);
    const std::vector<float> after = HarmonicTone(440.0, static_cast<int>(1.5 * kRate));
    r = EngineStream(*e.engine, EngineChannels(after, 2), HostPlayback());
    const std::vector<float>& y = r.output[0];
    ASSERT_GT(y.size(), 32768u);
    const double g = vnttest::ToneFrequency(y.data() + y.size() - 16384, 16384, 440.0 * pitch, 30.0, kRate);
    EXPECT_NEAR(vnttest::Cents(g, 440.0 * pitch), 0.0, 5.0) << "released: follows the new input";
    EXPECT_LT(vnttest::ToneAmplitude(y.data() + y.size() - 16384, 16384, 300.0 * pitch, kRate), 0.01)
        << "the frozen tone is gone";
}

INSTANTIATE_TEST_SUITE_P(KeepAnalysing, HybridFreeze, ::testing::Bool());

// The pitch changes before every cycle, sweeping 0.5 -> 2 -> 0.5, as a host automating
// it fast would: the output stays finite, never jumps by more than the tone itself can
// move from one sample to the next, and never exceeds the tone's own level by much.
TEST(HybridStream, FastGlideHasNoClicks)
{
    Hybrid e(2);
    ASSERT_EQ(e.result, kVntOk);
    const double amplitude = 0.5;
    const int frames = static_cast<int>(3.0 * kRate);
    const std::vector<float> tone = vnttest::MakeSine(330.0, kRate, frames, amplitude);
    EngineStreamOptions o = HostPlayback();
    int refused = 0;
    o.beforeCycle = [&](int cycle) {
        const double phase = std::fmod(cycle / 60.0, 2.0); // 60 cycles each way
        const double p = std::pow(2.0, phase < 1.0 ? 2.0 * phase - 1.0 : 3.0 - 2.0 * phase);
        float pitch = static_cast<float>(p);
        if (e->SetStretchPitchFactor(1.0f, pitch, true) != kVntOk)
            ++refused;
    };
    const EngineStreamResult r = EngineStream(*e.engine, EngineChannels(tone, 2), o);
    EXPECT_EQ(refused, 0);
    ASSERT_TRUE(EngineAllFinite(r.output));
    const int latency = 4096; // past the start, whatever the factors did to the latency
    for (int c = 0; c < 2; ++c)
    {
        const std::vector<float>& y = r.output[c];
        ASSERT_GT(static_cast<int>(y.size()), latency + 44100);
        double peak = 0.0, step = 0.0;
        for (size_t i = latency; i < y.size(); ++i)
        {
            peak = std::max(peak, static_cast<double>(std::fabs(y[i])));
            step = std::max(step, static_cast<double>(std::fabs(y[i] - y[i - 1])));
        }
        // Highest output tone: 660 Hz; its largest sample-to-sample step is 2 pi f A / rate.
        const double toneStep = 2.0 * M_PI * 660.0 * amplitude / kRate;
        EXPECT_LT(peak, 1.5 * amplitude) << "channel " << c;
        EXPECT_LT(step, 2.0 * toneStep) << "channel " << c;
    }
    // The sweep did happen: zero crossings over 2048-frame windows span the octaves.
    const std::vector<float>& y = r.output[0];
    double lowest = 1e9, highest = 0.0;
    for (size_t w = latency; w + 2048 < y.size(); w += 2048)
    {
        int crossings = 0;
        for (size_t i = w + 1; i < w + 2048; ++i)
            crossings += (y[i - 1] < 0.0f) != (y[i] < 0.0f);
        const double hz = crossings * kRate / (2.0 * 2048.0);
        lowest = std::min(lowest, hz);
        highest = std::max(highest, hz);
    }
    EXPECT_LT(lowest, 200.0);
    EXPECT_GT(highest, 560.0);
}
} // namespace

namespace
{
// A start with the pre-roll (dry first, scaled hops, crossfade into the processed signal)
// runs the hybrid's step counts ahead of time: the stream lands on the shifted tone, finite
// and without jumps above the tone's level, and the scaled hops are restored.
TEST(HybridStream, PreRollStartLandsOnTheShiftedTone)
{
    for (float pitch : {1.0f, 1.5f, 0.75f})
    {
        Hybrid e(2);
        ASSERT_EQ(e.result, kVntOk);
        float stretch = 1.0f;
        ASSERT_EQ(e->SetStretchPitchFactor(stretch, float(pitch), false), kVntOk);
        const int total = static_cast<int>(2.0 * kRate);
        EngineSignal input = EngineSines(2, total, 440.0, kRate, 0.5f);
        std::vector<std::vector<float>> out(2, std::vector<float>(1 << 16));
        float* o[] = {out[0].data(), out[1].data()};
        std::vector<float> y;
        int fed = e->GetInitialFramesNeeded();
        float* in[] = {input[0].data(), input[1].data()};
        int n = e->ProcessFirstPreRoll(in, fed, o, kVntEngineHybrid);
        y.insert(y.end(), out[0].begin(), out[0].begin() + n);
        for (int cycle = 0; cycle < 1000; ++cycle)
        {
            const int need = e->GetFramesNeeded();
            if (fed + need > total)
                break;
            const int steps = e->GetNumOfProcessSteps();
            float* next[] = {in[0] + fed, in[1] + fed};
            e->SetInput(next, need);
            fed += need;
            for (int k = 0; k < steps; ++k)
                e->ProcessStep();
            n = e->GetOutput(o);
            y.insert(y.end(), out[0].begin(), out[0].begin() + n);
        }
        EXPECT_EQ(e.Core().GetAnalysisHopSize(), 512) << "hops restored after the pre-roll";
        ASSERT_GT(y.size(), static_cast<size_t>(total * 0.9)) << pitch;
        double peak = 0.0;
        bool finite = true;
        for (float v : y)
        {
            finite = finite && std::isfinite(v);
            peak = std::max(peak, static_cast<double>(std::fabs(v)));
        }
        EXPECT_TRUE(finite);
        EXPECT_LT(peak, 0.75) << pitch;
        const double f = vnttest::ToneFrequency(y.data() + y.size() - 16384, 16384, 440.0 * stretch * pitch, 30.0, kRate);
        EXPECT_NEAR(vnttest::Cents(f, 440.0 * pitch), 0.0, 2.0) << pitch;
    }
}
} // namespace

namespace
{
// Stretch without pitch change, up to a cascade of stages (7 = 2 x 3.5, 8 = 3 x 2.66): each
// further input frame adds stretch output frames, and the tone's frequencies stay, low band
// and high band.
TEST(HybridStream, StretchKeepsThePitchAndScalesTheDuration)
{
    for (float requested : {0.5f, 2.5f, 7.0f, 8.0f})
    {
        float stretch = requested;
        auto run = [&](int frames) {
            Hybrid e(1);
            EXPECT_EQ(e.result, kVntOk);
            EXPECT_EQ(e->SetStretchPitchFactor(stretch, 1.0f, false), kVntOk);
            std::vector<float> x = vnttest::MakeSine(330.0, kRate, frames, 0.3);
            const std::vector<float> high = vnttest::MakeSine(2310.0, kRate, frames, 0.1);
            for (int i = 0; i < frames; ++i)
                x[i] += high[i];
            EngineStreamOptions o = HostPlayback();
            o.outputPerInput = stretch;
            return EngineStream(*e.engine, EngineChannels(x, 1), o);
        };
        const int shorter = 2560 + 40 * 512, longer = 2560 + 70 * 512; // whole cycles after the start
        const EngineStreamResult a = run(shorter);
        const EngineStreamResult r = run(longer);
        const std::vector<float>& y = r.output[0];
        const double added = static_cast<double>(y.size()) - static_cast<double>(a.output[0].size());
        EXPECT_NEAR(added / (longer - shorter), stretch, 0.03 * stretch) << requested;
        ASSERT_TRUE(EngineAllFinite(r.output));
        const int mid = static_cast<int>(y.size() / 2);
        EXPECT_NEAR(vnttest::ToneFrequency(y.data() + mid, 16384, 330.0, 20.0, kRate), 330.0, 0.5) << requested;
        EXPECT_NEAR(vnttest::ToneFrequency(y.data() + mid, 16384, 2310.0, 40.0, kRate), 2310.0, 3.0) << requested;
    }
}
} // namespace
