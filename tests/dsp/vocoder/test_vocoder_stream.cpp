// The phase vocoder on audio: identity at factor 1, stretched tones and partials, hop changes,
// clicks, and several channels.
#include <gtest/gtest.h>

#include <cmath>

#include "VocoderTestRig.h"
#include "support/AudioMeasures.h"
#include "support/TestSignals.h"

using namespace vnttest;

namespace
{
constexpr double kRate = 44100.0;

struct IdentityCase
{
    int N, hop, channels;
};

class VocoderIdentity : public ::testing::TestWithParam<IdentityCase>
{
};

// With factor 1 from the start the vocoder stays in pass-through, and the running window-sum
// normalisation makes the overlap-add exact: the output is the input delayed by N - Ha.
TEST_P(VocoderIdentity, OutputIsInputDelayed)
{
    const IdentityCase k = GetParam();
    auto v = MakeVocoder(k.N, k.hop, k.hop, k.channels);
    const int length = 8 * k.N;
    Channels in;
    for (int c = 0; c < k.channels; ++c)
    {
        auto x = MakeNoise(1234u + static_cast<uint32_t>(c), length, 0.5f);
        auto s = MakeSine(300.0 + 200.0 * c, kRate, length, 0.4);
        for (int i = 0; i < length; ++i)
            x[i] += s[i];
        in.push_back(x);
    }
    StreamOptions opt;
    opt.numHops = length / k.hop + k.N / k.hop;
    const Channels out = Stream(*v, in, opt);
    const int latency = k.N - k.hop;
    for (int c = 0; c < k.channels; ++c)
    {
        double worst = 0.0;
        for (int i = 0; i < length; ++i)
            worst = std::max(worst, std::fabs(static_cast<double>(out[c][i + latency]) - in[c][i]));
        EXPECT_LT(worst, 2e-5) << "N " << k.N << " hop " << k.hop << " channel " << c;
        EXPECT_LT(PeakAbs(out[c].data(), latency), 1e-6) << "output before the latency";
    }
}

INSTANTIATE_TEST_SUITE_P(Hops, VocoderIdentity,
                         ::testing::Values(IdentityCase{4096, 512, 1}, IdentityCase{4096, 1024, 2},
                                           IdentityCase{2048, 256, 1}, IdentityCase{4096, 128, 1},
                                           IdentityCase{8192, 1024, 3}));

struct ToneCase
{
    int N, ha, hs;
    double frequency;
};

class VocoderTone : public ::testing::TestWithParam<ToneCase>
{
};

// A steady tone stretched by Hs/Ha keeps its frequency and level.
TEST_P(VocoderTone, KeepsFrequencyAndLevel)
{
    const ToneCase k = GetParam();
    auto v = MakeVocoder(k.N, k.ha, k.hs, 1);
    const double amplitude = 0.5;
    const int length = 40 * k.N;
    const Channels in{MakeSine(k.frequency, kRate, length, amplitude)};
    StreamOptions opt;
    opt.numHops = length / k.ha - k.N / k.ha;
    const Channels out = Stream(*v, in, opt);
    const int skip = 2 * k.N * k.hs / k.ha + k.N;
    const int n = static_cast<int>(out[0].size()) - skip - k.N;
    ASSERT_GT(n, 16384);
    const float* y = out[0].data() + skip;
    const double f = ToneFrequency(y, n, k.frequency, 5.0, kRate);
    EXPECT_NEAR(f, k.frequency, 0.05) << "ha " << k.ha << " hs " << k.hs;
    const double a = ToneAmplitude(y, n, f, kRate);
    EXPECT_NEAR(Db(a, amplitude), 0.0, 0.3) << "ha " << k.ha << " hs " << k.hs;
    // Nothing but the tone: the total level equals the tone's.
    EXPECT_NEAR(Db(Rms(y, n), amplitude / std::sqrt(2.0)), 0.0, 0.3);
}

INSTANTIATE_TEST_SUITE_P(Factors, VocoderTone,
                         ::testing::Values(ToneCase{4096, 512, 768, 440.0}, ToneCase{4096, 512, 384, 440.0},
                                           ToneCase{4096, 512, 1024, 1000.0}, ToneCase{4096, 512, 358, 660.0},
                                           ToneCase{4096, 256, 720, 3000.0}, ToneCase{2048, 256, 320, 523.25},
                                           ToneCase{4096, 512, 640, 97.0}));

// Peak locking keeps every partial of a sum of sines at its frequency and level.
TEST(VocoderPartials, EachPartialKeepsItsLevel)
{
    const std::vector<Partial> partials{{220.0, 0.3}, {330.0, 0.2, 1.0}, {587.0, 0.15, 2.0},
                                        {1230.0, 0.1, 0.5}, {3100.0, 0.05, 2.5}};
    for (const auto& hops : std::vector<std::pair<int, int>>{{512, 768}, {512, 384}})
    {
        auto v = MakeVocoder(4096, hops.first, hops.second, 1);
        const int length = 30 * 4096;
        const Channels in{MakePartials(partials, kRate, length)};
        StreamOptions opt;
        opt.numHops = length / hops.first - 8;
        const Channels out = Stream(*v, in, opt);
        const int skip = 3 * 4096 * hops.second / hops.first;
        const int n = static_cast<int>(out[0].size()) - skip - 4096;
        const float* y = out[0].data() + skip;
        double power = 0.0;
        for (const Partial& p : partials)
        {
            const double a = ToneAmplitude(y, n, p.frequency, kRate);
            EXPECT_NEAR(Db(a, p.amplitude), 0.0, 0.5) << p.frequency << " Hz, hs " << hops.second;
            power += p.amplitude * p.amplitude / 2.0;
        }
        EXPECT_NEAR(Db(Rms(y, n), std::sqrt(power)), 0.0, 0.3) << "hs " << hops.second;
    }
}

// Largest second difference: a click or a gain step shows as a jump far above what a tone of
// this level and frequency can produce.
double MaxCurvature(const float* y, int n)
{
    double worst = 0.0;
    for (int i = 1; i + 1 < n; ++i)
        worst = std::max(worst, std::fabs(static_cast<double>(y[i + 1]) - 2.0 * y[i] + y[i - 1]));
    return worst;
}

struct HopChange
{
    int ha0, hs0, ha1, hs1;
};

class VocoderHopChange : public ::testing::TestWithParam<HopChange>
{
};

// A hop change mid-stream neither steps the gain nor clicks: the envelope of a steady tone
// stays flat and its curvature stays that of the tone.
TEST_P(VocoderHopChange, NoGainJumpOrClick)
{
    const HopChange k = GetParam();
    const int N = 4096;
    const double frequency = 1000.0; // 44.1 samples a period: 441-sample blocks hold 10 periods
    const double amplitude = 0.5;
    auto v = MakeVocoder(N, k.ha0, k.hs0, 1);
    const int length = 60 * N;
    const Channels in{MakeSine(frequency, kRate, length, amplitude)};
    const int changeHop = 40;
    StreamOptions opt;
    opt.numHops = 80;
    opt.beforeHop = [&](CPhaseVocoderV3& voc, int hop) {
        if (hop == changeHop)
            voc.SetHopSizes(N, k.ha1, k.hs1, static_cast<float>(k.hs1) / static_cast<float>(k.ha1));
    };
    const Channels out = Stream(*v, in, opt);
    const int start = 2 * N + 2 * N * k.hs0 / k.ha0;
    const int stop = changeHop * k.hs0 + 30 * k.hs1;
    ASSERT_LT(stop, static_cast<int>(out[0].size()));
    const auto env = BlockEnvelope(out[0].data() + start, stop - start, 441);
    const double expected = amplitude / std::sqrt(2.0);
    double worstLevel = 0.0, worstStep = 0.0;
    for (size_t b = 0; b < env.size(); ++b)
    {
        worstLevel = std::max(worstLevel, std::fabs(Db(env[b], expected)));
        if (b > 0)
            worstStep = std::max(worstStep, std::fabs(Db(env[b], env[b - 1])));
    }
    EXPECT_LT(worstLevel, 0.5) << "level off by dB";
    EXPECT_LT(worstStep, 0.25) << "block-to-block step in dB";
    const double w = 2.0 * M_PI * frequency / kRate;
    EXPECT_LT(MaxCurvature(out[0].data() + start, stop - start), 1.25 * amplitude * w * w);
}

INSTANTIATE_TEST_SUITE_P(Changes, VocoderHopChange,
                         ::testing::Values(HopChange{512, 512, 512, 768}, HopChange{512, 768, 512, 384},
                                           HopChange{512, 384, 512, 1024}, HopChange{512, 640, 256, 640},
                                           HopChange{1024, 1024, 512, 768}));

} // namespace
