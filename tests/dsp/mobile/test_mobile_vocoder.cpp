// The mobile vocoder on its own: the flux-only onset rule, pass-through from the first hop
// change, channel coherence and peak locking on tones.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "mobile/CPhaseVocoderV3mobile.h"
#include "support/AudioMeasures.h"
#include "support/TestSignals.h"
#include "vntResult.h"

struct CPhaseVocoderV3mobileInspector
{
    using V = CPhaseVocoderV3mobile;
    static float* Magnitudes(V& v) { return v.magnitudes.data[0]; }
    static float* History(V& v, int age) { return v.HistoryRow(age); }
    static int* PeakList(V& v) { return v.peakList.data[0]; }
    static int* Targets(V& v) { return v.binTargets.data[0]; }
    static VntTransientState_t State(V& v, int bin) { return v.transientStates.data[0][bin]; }
    static void SetPeaks(V& v, int n) { v.numPeaks = n; }
    static int NumPeaks(V& v) { return v.numPeaks; }
    static void SetHopCount(V& v, int n) { v.hopCount = n; }
    static void DetectTransients(V& v) { v.DetectTransients(); }
};

namespace
{
using Inspect = CPhaseVocoderV3mobileInspector;
constexpr int kN = 4096;

// Runs whole hops (all five steps of every channel) over `in`; returns the output.
std::vector<std::vector<float>> RunHops(CPhaseVocoderV3mobile& v, const std::vector<std::vector<float>>& in,
                                        int ha, int hs)
{
    const int channels = static_cast<int>(in.size());
    const int hops = static_cast<int>(in[0].size()) / ha;
    std::vector<std::vector<float>> out(channels);
    std::vector<std::vector<float>> block(channels, std::vector<float>(std::max(ha, hs)));
    std::vector<float*> io(channels);
    for (int c = 0; c < channels; ++c)
        io[c] = block[c].data();
    for (int h = 0; h < hops; ++h)
    {
        for (int c = 0; c < channels; ++c)
            std::copy(in[c].begin() + h * ha, in[c].begin() + (h + 1) * ha, block[c].begin());
        for (int s = 0; s < v.GetNumOfSteps() * channels; ++s)
            v.ProcessStep(io.data(), io.data(), s);
        for (int c = 0; c < channels; ++c)
            out[c].insert(out[c].end(), block[c].begin(), block[c].begin() + hs);
    }
    return out;
}

struct OnsetCase
{
    int hopDivisor; // Ha = N / hopDivisor
    int hop;        // hops since reset
    float fluxRatio;
    bool onset;
};

void PrintTo(const OnsetCase& c, std::ostream* os)
{
    *os << "Ha N/" << c.hopDivisor << ", hop " << c.hop << ", flux " << c.fluxRatio;
}

class MobileVocoderOnset : public ::testing::TestWithParam<OnsetCase>
{
};

// One region over all bins whose magnitudes rise by 1 + sqrt(r) against the spectrum some hops
// back: its flux ratio is r. Above 1 it is an onset on the first hop and once the frames have
// moved on by N/8 (hop 2 for the coarse hops N/4 and N/8), never before.
TEST_P(MobileVocoderOnset, FluxAboveOneIsAnOnsetOutsideTheSettlingHops)
{
    const OnsetCase c = GetParam();
    const int ha = kN / c.hopDivisor;
    CPhaseVocoderV3mobile v;
    ASSERT_EQ(v.Init(kN, ha, ha, 1.0f, 1), kVntOk);
    v.Reset();
    v.SetHopSizes(kN, ha, ha, 1.0f);

    const int half = kN / 2;
    const float rise = 1.0f + std::sqrt(c.fluxRatio);
    for (int age = 1; age < 32; ++age)
        std::fill_n(Inspect::History(v, age), half + 1, 1.0f);
    std::fill_n(Inspect::Magnitudes(v), half + 1, rise);
    std::fill_n(Inspect::Targets(v), half, 0);
    const int peak = half - 1;
    Inspect::PeakList(v)[0] = peak;
    Inspect::SetPeaks(v, 1);
    Inspect::SetHopCount(v, c.hop);
    Inspect::DetectTransients(v);
    EXPECT_EQ(Inspect::State(v, peak), c.onset ? kVntOnset : kVntStationary);
}

INSTANTIATE_TEST_SUITE_P(
    Rule, MobileVocoderOnset,
    ::testing::Values(OnsetCase{4, 1, 1.5f, true}, OnsetCase{4, 2, 1.5f, true}, OnsetCase{8, 2, 1.5f, true},
                      OnsetCase{16, 1, 1.5f, true}, OnsetCase{16, 2, 1.5f, false}, OnsetCase{16, 3, 1.5f, true},
                      OnsetCase{32, 4, 1.5f, false}, OnsetCase{32, 5, 1.5f, true}, OnsetCase{4, 2, 0.8f, false},
                      OnsetCase{8, 1, 0.8f, false}));

// Init, Reset and the first hop change at a factor of 1 (what the core does): the windows are
// built by that first change, and the output is the input delayed by N - Ha.
TEST(MobileVocoder, FirstHopChangeAtFactorOneBuildsTheWindows)
{
    for (const int ha : {kN / 4, kN / 8})
    {
        CPhaseVocoderV3mobile v;
        ASSERT_EQ(v.Init(kN, ha, ha, 1.0f, 1), kVntOk);
        v.Reset();
        v.SetHopSizes(kN, ha, ha, 1.0f);
        const std::vector<float> x = vnttest::MakeNoise(11, 40 * ha, 0.5f);
        const std::vector<std::vector<float>> out = RunHops(v, {x}, ha, ha);
        const int delay = kN - ha;
        // The first frames were never fully overlapped; compare from one frame in.
        const int from = kN;
        const int n = static_cast<int>(x.size()) - delay - from;
        float worst = 0.0f;
        for (int i = 0; i < n; ++i)
            worst = std::max(worst, std::fabs(out[0][from + delay + i] - x[from + i]));
        EXPECT_LT(worst, 5e-5f) << "Ha " << ha;
    }
}

// Channel 1 follows channel 0's phases: equal channels stay equal at any factor.
TEST(MobileVocoder, EqualChannelsStayEqualWhenStretched)
{
    const int ha = kN / 8;
    const int hs = 819; // factor 1.6
    CPhaseVocoderV3mobile v;
    ASSERT_EQ(v.Init(kN, ha, hs, 1.0f, 2), kVntOk);
    v.Reset();
    v.SetHopSizes(kN, ha, hs, static_cast<float>(hs) / ha);
    const std::vector<float> x = vnttest::MakePartials({{220.0, 0.3}, {587.0, 0.2}, {1330.0, 0.1}}, 44100.0, 40 * ha);
    const std::vector<std::vector<float>> out = RunHops(v, {x, x}, ha, hs);
    ASSERT_EQ(out[0].size(), out[1].size());
    float worst = 0.0f;
    for (size_t i = 0; i < out[0].size(); ++i)
        worst = std::max(worst, std::fabs(out[0][i] - out[1][i]));
    EXPECT_LT(worst, 1e-4f);
    EXPECT_GT(vnttest::Rms(out[0].data() + kN, static_cast<int>(out[0].size()) - kN), 0.1);
}

// Two steady tones: each becomes a peak, and the bins next to it are locked to it. (With the
// coarse hop N/4 a phase advance tells frequencies apart only within two bins of a bin, so
// bins further out may be taken for another peak.)
TEST(MobileVocoder, TonesBecomePeaksWithTheirBinsLockedToThem)
{
    const int ha = kN / 4;
    CPhaseVocoderV3mobile v;
    ASSERT_EQ(v.Init(kN, ha, ha, 1.0f, 1), kVntOk);
    v.Reset();
    v.SetHopSizes(kN, ha, ha, 1.0f);
    const double rate = 44100.0;
    const int binA = 60;
    const int binB = 300;
    const std::vector<float> x = vnttest::MakePartials(
        {{binA * rate / kN, 0.4}, {binB * rate / kN, 0.3}}, rate, 12 * ha);
    RunHops(v, {x}, ha, ha);
    const int* list = Inspect::PeakList(v);
    const int n = Inspect::NumPeaks(v);
    bool foundA = false, foundB = false;
    for (int j = 0; j < n; ++j)
    {
        foundA = foundA || std::abs(list[j] - binA) <= 1;
        foundB = foundB || std::abs(list[j] - binB) <= 1;
    }
    EXPECT_TRUE(foundA);
    EXPECT_TRUE(foundB);
    const int* targets = Inspect::Targets(v);
    for (int d = -1; d <= 1; ++d)
    {
        EXPECT_NEAR(targets[binA + d], binA, 1) << "bin " << binA + d;
        EXPECT_NEAR(targets[binB + d], binB, 1) << "bin " << binB + d;
    }
}
} // namespace
