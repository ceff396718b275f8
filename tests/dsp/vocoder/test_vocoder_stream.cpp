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

void PrintTo(const IdentityCase& k, std::ostream* os)
{
    *os << "N " << k.N << " hop " << k.hop << " channels " << k.channels;
}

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

void PrintTo(const ToneCase& k, std::ostream* os)
{
    *os << "N " << k.N << " ha " << k.ha << " hs " << k.hs << " f " << k.frequency;
}

class VocoderTone : public ::testing::TestWithParam<ToneCase>
{
};

// A steady tone stretched by Hs/Ha keeps its frequency and level.
TEST_P(VocoderTone, KeepsFrequencyAndLevel)
{
    const ToneCase k = GetParam();
    auto v = MakeVocoder(k.N, k.ha, k.hs, 1);
    const double amplitude = 0.5;
    const int length = 20 * k.N;
    const Channels in{MakeSine(k.frequency, kRate, length, amplitude)};
    StreamOptions opt;
    opt.numHops = length / k.ha - k.N / k.ha;
    const Channels out = Stream(*v, in, opt);
    const int skip = 2 * k.N * k.hs / k.ha + k.N;
    const int n = std::min(static_cast<int>(out[0].size()) - skip - k.N, 32768);
    ASSERT_GE(n, 32768);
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

void PrintTo(const HopChange& k, std::ostream* os)
{
    *os << "(" << k.ha0 << ", " << k.hs0 << ") -> (" << k.ha1 << ", " << k.hs1 << ")";
}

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

namespace
{
struct ClickReport
{
    int clicks = 0;
    double worstPreEchoDb = 0.0; // largest pre-echo relative to its click (negative = below)
    double worstWidth = 0.0;     // samples holding 90 % of a click's energy
    double worstSpacingError = 0.0;
    double meanPeak = 0.0;
};

// Finds the clicks of a stretched click train (expected every `spacing` samples) and measures
// the pre-echo before each one, its width and the spacing.
ClickReport MeasureClicks(const std::vector<float>& y, int first, int spacing, int guard, int preWindow)
{
    ClickReport r;
    r.worstPreEchoDb = -300.0;
    int previous = -1;
    for (int centre = first; centre + spacing / 2 < static_cast<int>(y.size()); centre += spacing)
    {
        int at = 0;
        const int from = centre - spacing / 2;
        const double peak = PeakAbs(y.data() + from, spacing, &at);
        at += from;
        const double pre = PeakAbs(y.data() + at - preWindow, preWindow - guard);
        r.worstPreEchoDb = std::max(r.worstPreEchoDb, Db(pre, peak));
        double total = 0.0;
        std::vector<double> e;
        for (int i = -spacing / 2; i < spacing / 2; ++i)
            total += static_cast<double>(y[at + i]) * y[at + i];
        int width = 0;
        double inside = static_cast<double>(y[at]) * y[at];
        while (inside < 0.9 * total && width < spacing / 2 - 1)
        {
            ++width;
            inside += static_cast<double>(y[at + width]) * y[at + width] +
                      static_cast<double>(y[at - width]) * y[at - width];
        }
        r.worstWidth = std::max(r.worstWidth, 2.0 * width + 1.0);
        if (previous >= 0)
            r.worstSpacingError = std::max(r.worstSpacingError, std::fabs(at - previous - spacing * 1.0));
        previous = at;
        r.meanPeak += peak;
        ++r.clicks;
    }
    if (r.clicks)
        r.meanPeak /= r.clicks;
    return r;
}
} // namespace

struct ClickCase
{
    int ha, hs;
    double maxPreEchoDb;
};

void PrintTo(const ClickCase& k, std::ostream* os)
{
    *os << "ha " << k.ha << " hs " << k.hs;
}

class VocoderClicks : public ::testing::TestWithParam<ClickCase>
{
};

// Onset phase reset and held magnitudes keep a stretched click sharp: no smearing backwards
// in time (pre-echo at least 25 dB below the click), clicks stay narrow and land at the
// stretched spacing.
TEST_P(VocoderClicks, StayShortWithoutPreEcho)
{
    const ClickCase k = GetParam();
    const int N = 4096;
    const int period = 4410;
    const int length = 24 * period;
    auto v = MakeVocoder(N, k.ha, k.hs, 1);
    const Channels in{MakeClickTrain(period, period / 2, length)};
    StreamOptions opt;
    opt.numHops = (length + N) / k.ha;
    const Channels out = Stream(*v, in, opt);
    const double f = static_cast<double>(k.hs) / k.ha;
    const int spacing = static_cast<int>(std::lround(period * f));
    // Locate the third click, then measure every one from there on.
    int at = 0;
    const int search = static_cast<int>((2 * period + period / 2) * f);
    PeakAbs(out[0].data() + search, spacing, &at);
    const ClickReport r = MeasureClicks(out[0], search + at, spacing, 48, N / 2);
    ASSERT_GE(r.clicks, 15);
    EXPECT_LT(r.worstPreEchoDb, k.maxPreEchoDb) << "hs/ha " << f;
    EXPECT_LE(r.worstWidth, 33.0) << "hs/ha " << f;
    EXPECT_LE(r.worstSpacingError, 2.0) << "hs/ha " << f;
}

INSTANTIATE_TEST_SUITE_P(Factors, VocoderClicks,
                         ::testing::Values(ClickCase{512, 768, -25.0}, ClickCase{512, 640, -25.0},
                                           ClickCase{512, 1024, -25.0}, ClickCase{512, 384, -20.0}));

namespace
{
std::vector<float> MixedMaterial(int length, uint32_t seed)
{
    auto x = MakePartials({{220.0, 0.3}, {1500.0, 0.1, 1.0}}, kRate, length);
    const auto noise = MakeNoise(seed, length, 0.05f);
    const auto clicks = MakeClickTrain(9000, 3000, length, 0.8f);
    for (int i = 0; i < length; ++i)
        x[i] += noise[i] + clicks[i];
    return x;
}
} // namespace

// Channel 0 decides for all channels, so identical channels come out identical, sample for
// sample, and a silent channel stays silent.
TEST(VocoderChannels, IdenticalStayIdenticalAndSilentStaysSilent)
{
    const int N = 4096, ha = 512, hs = 768, length = 24 * N;
    const auto x = MixedMaterial(length, 77u);
    StreamOptions opt;
    opt.numHops = length / ha;

    auto mono = MakeVocoder(N, ha, hs, 1);
    const Channels monoOut = Stream(*mono, Channels{x}, opt);

    auto three = MakeVocoder(N, ha, hs, 3);
    const Channels threeOut = Stream(*three, Channels{x, x, x}, opt);
    EXPECT_EQ(threeOut[0], monoOut[0]);
    EXPECT_EQ(threeOut[1], monoOut[0]);
    EXPECT_EQ(threeOut[2], monoOut[0]);

    auto stereo = MakeVocoder(N, ha, hs, 2);
    const Channels leftOnly = Stream(*stereo, Channels{x, std::vector<float>(x.size(), 0.0f)}, opt);
    EXPECT_EQ(leftOnly[0], monoOut[0]);
    EXPECT_EQ(PeakAbs(leftOnly[1].data(), static_cast<int>(leftOnly[1].size())), 0.0);
}

// The second input replaces the vocoder's stationary upper bins: above the start bin the
// output carries the second input, below it the vocoder's own tone.
TEST(VocoderSecondInput, ReplacesStationaryUpperBins)
{
    const int N = 4096, ha = 512, hs = 768, length = 30 * N;
    auto v = MakeVocoder(N, ha, ha, 1);
    v->EnableSecondInput(true); // before the hop change, which builds its window for Hs
    v->SetHopSizes(N, ha, hs, 1.5f);
    v->SetSecondInputStartBin(static_cast<int>(3000.0 / kRate * N));
    const Channels in{MakePartials({{440.0, 0.4}, {6000.0, 0.2}}, kRate, length)};
    const Channels second{MakeSine(5000.0, kRate, length * hs / ha, 0.3)};
    StreamOptions opt;
    opt.numHops = length / ha - 8;
    opt.second = &second;
    const Channels out = Stream(*v, in, opt);
    const int skip = 4 * N * hs / ha;
    const int n = std::min(static_cast<int>(out[0].size()) - skip - N, 65536);
    const float* y = out[0].data() + skip;
    EXPECT_NEAR(Db(ToneAmplitude(y, n, 440.0, kRate), 0.4), 0.0, 0.5);
    EXPECT_NEAR(Db(ToneAmplitude(y, n, 5000.0, kRate), 0.3), 0.0, 1.0);
    EXPECT_LT(Db(ToneAmplitude(y, n, 6000.0, kRate), 0.2), -40.0);
}

// In pass-through the second input is left out and the output stays the delayed input.
TEST(VocoderSecondInput, LeftOutInPassThrough)
{
    const int N = 4096, ha = 512, length = 12 * N;
    auto v = MakeVocoder(N, ha, ha, 1);
    v->EnableSecondInput(true);
    v->SetSecondInputStartBin(100);
    const Channels in{MakeNoise(5u, length, 0.5f)};
    const Channels second{MakeSine(5000.0, kRate, length, 0.3)};
    StreamOptions opt;
    opt.numHops = length / ha;
    opt.second = &second;
    const Channels out = Stream(*v, in, opt);
    double worst = 0.0;
    for (int i = 0; i + N - ha < static_cast<int>(out[0].size()); ++i)
        worst = std::max(worst, std::fabs(static_cast<double>(out[0][i + N - ha]) - in[0][i]));
    EXPECT_LT(worst, 2e-5);
}

// Frozen, the vocoder re-synthesises its last analysis every hop (only steps 3 and 4 run, as
// the core drives it): a tone keeps sounding at its frequency and level.
TEST(VocoderFreeze, HoldsTheLastToneSteady)
{
    const int N = 4096, ha = 512, hs = 768;
    const double frequency = 523.25, amplitude = 0.4;
    auto v = MakeVocoder(N, ha, hs, 1);
    const auto x = MakeSine(frequency, kRate, 30 * ha, amplitude);
    std::vector<float> in(ha), hop(hs), out;
    float* inPtr = in.data();
    float* outPtr = hop.data();
    for (int h = 0; h < 30; ++h)
    {
        std::copy_n(x.begin() + h * ha, ha, in.begin());
        RunHop(*v, &inPtr, nullptr, &outPtr, 1);
    }
    v->SetFreezeMode(true);
    for (int h = 0; h < 60; ++h)
    {
        v->ProcessStep(nullptr, nullptr, &outPtr, 3);
        v->ProcessStep(nullptr, nullptr, &outPtr, 4);
        out.insert(out.end(), hop.begin(), hop.end());
    }
    const int skip = 2 * N;
    const int n = static_cast<int>(out.size()) - skip;
    const float* y = out.data() + skip;
    EXPECT_NEAR(ToneFrequency(y, n, frequency, 5.0, kRate), frequency, 0.05);
    EXPECT_NEAR(Db(ToneAmplitude(y, n, frequency, kRate), amplitude), 0.0, 0.5);
    const auto env = BlockEnvelope(y, n, 2048);
    for (size_t b = 0; b < env.size(); ++b)
        EXPECT_NEAR(Db(env[b], amplitude / std::sqrt(2.0)), 0.0, 0.5) << "block " << b;
}

// Non-finite input may spoil the output until a reset, but never the memory: every index
// derived from the spectrum stays in range. After Reset the output is clean again.
TEST(VocoderRobustness, NonFiniteInputThenReset)
{
    const int N = 2048, ha = 256, hs = 384;
    auto v = MakeVocoder(N, ha, hs, 2);
    auto x = MakeNoise(8u, 40 * ha, 0.5f);
    x[5000] = std::nanf("");
    x[6000] = INFINITY;
    x[7000] = -INFINITY;
    StreamOptions opt;
    opt.numHops = 40;
    Stream(*v, Channels{x, x}, opt);

    v->Reset();
    v->SetHopSizes(N, ha, hs, 1.5f);
    const Channels out = Stream(*v, Channels{MakeNoise(9u, 40 * ha, 0.5f), MakeNoise(10u, 40 * ha, 0.5f)}, opt);
    for (const auto& channel : out)
        for (float s : channel)
            ASSERT_TRUE(std::isfinite(s));
    EXPECT_GT(Rms(out[0].data(), static_cast<int>(out[0].size())), 0.05);
}
