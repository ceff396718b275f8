// Transient handling of the phase vocoder: a single click walking through the frame is held
// while it lies late in the frame, becomes an onset near the centre, and is stationary (or
// post-onset at small factors) once past; plus onset phase reset, steps entered after
// input-only steps, and sync points.
#include <gtest/gtest.h>

#include <array>
#include <cmath>

#include "VocoderTestRig.h"
#include "support/TestSignals.h"

using namespace vnttest;
using Inspect = CPhaseVocoderV3Inspector;

namespace
{
constexpr int N = 4096;
constexpr float kPi = 3.1415927f;

float Wrap(float x)
{
    return x - 2.0f * kPi * std::round(x / (2.0f * kPi));
}

// Share of each state among the peaks that carry energy.
std::array<double, 4> StateShares(CPhaseVocoderV3& v)
{
    const float* mag = Inspect::Magnitudes(v, 0);
    float largest = 0.0f;
    for (int i = 0; i <= N / 2; ++i)
        largest = std::max(largest, mag[i]);
    std::array<double, 4> share{};
    int counted = 0;
    for (int j = 0; j < Inspect::NumPeaks(v); ++j)
    {
        const int k = Inspect::PeakList(v)[j];
        if (mag[k] <= 1e-3f * largest)
            continue;
        share[static_cast<size_t>(Inspect::States(v)[k]) & 3u] += 1.0;
        ++counted;
    }
    for (double& s : share)
        s /= std::max(counted, 1);
    return share;
}

struct ClickWalk
{
    const char* name;
    int ha, hs;
    int onsetOffset; // the click's distance from the frame centre in its onset hop
    bool freeze;
    std::vector<int> expected; // states from the first hop that holds the click
};

void PrintTo(const ClickWalk& k, std::ostream* os)
{
    *os << k.name;
}

class VocoderClickWalk : public ::testing::TestWithParam<ClickWalk>
{
};

TEST_P(VocoderClickWalk, StatesFollowTheClickThroughTheFrame)
{
    const ClickWalk& k = GetParam();
    auto v = MakeVocoder(N, k.ha, k.hs, 1);
    v->SetFreezeMode(k.freeze);
    // The click enters the frame `entering` hops before its onset hop.
    const int entering = (N / 2 - k.onsetOffset - 1) / k.ha;
    const int onsetHop = 24;
    const int clickAt = (onsetHop + 1) * k.ha - N / 2 + k.onsetOffset;
    const auto x = MakeClickTrain(1 << 30, clickAt, (onsetHop + 8) * k.ha);
    std::vector<float> in(static_cast<size_t>(k.ha)), out(static_cast<size_t>(k.hs));
    float* inPtr = in.data();
    float* outPtr = out.data();
    for (int hop = 0; hop < onsetHop - entering + static_cast<int>(k.expected.size()); ++hop)
    {
        std::copy_n(x.begin() + hop * k.ha, k.ha, in.begin());
        RunHop(*v, &inPtr, nullptr, &outPtr, 1);
        const int step = hop - (onsetHop - entering);
        if (step < 0)
            continue;
        const int expected = k.expected[static_cast<size_t>(step)];
        const auto share = StateShares(*v);
        EXPECT_GE(share[static_cast<size_t>(expected)], 0.8)
            << k.name << ": hop " << step << " after entry, state " << expected << " shares "
            << share[0] << " " << share[1] << " " << share[2] << " " << share[3];
        // The onset position counts only within one hop of the centre.
        const bool withinHop = k.onsetOffset >= 0 ? k.onsetOffset <= k.ha : k.onsetOffset > -k.ha;
        if (hop == onsetHop)
        {
            EXPECT_EQ(Inspect::TransientOffset(*v), withinHop ? k.onsetOffset : 0) << k.name;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Hops, VocoderClickWalk,
    ::testing::Values(
        // n = 1636, 1124 (last quarter), 612: held; 100: onset; -412, -924: stationary.
        ClickWalk{"hop N/8", 512, 768, 100, false, {1, 1, 1, 2, 0, 0}},
        // n = 1988, 964: held; -60: onset; -1084: stationary.
        ClickWalk{"hop N/4", 1024, 1536, -60, false, {1, 1, 2, 0}},
        // Thresholds scale with the hop: -0.1 and 0.05 at N/16.
        ClickWalk{"hop N/16", 256, 384, 50, false, {1, 1, 1, 1, 1, 1, 1, 2, 0}},
        // Below factor 0.5 the regions after an onset turn post-onset.
        ClickWalk{"factor 0.4", 512, 204, 100, false, {1, 1, 1, 2, 3}},
        // Freeze thresholds (-0.5, 0.5): the click at n = 612 is no longer held.
        ClickWalk{"freeze", 512, 768, 612, true, {1, 1, 2, 0}}));

// At the onset the synthesis restarts from the analysis phases, plus the linear phase that
// moves the onset by its offset times (1 - factor).
TEST(VocoderOnset, PhaseResetToTheAnalysisPhases)
{
    const int ha = 512, hs = 768, offset = 100, onsetHop = 24;
    auto v = MakeVocoder(N, ha, hs, 1);
    const int clickAt = (onsetHop + 1) * ha - N / 2 + offset;
    const auto x = MakeClickTrain(1 << 30, clickAt, (onsetHop + 2) * ha);
    std::vector<float> in(ha), out(hs);
    float* inPtr = in.data();
    float* outPtr = out.data();
    for (int hop = 0; hop <= onsetHop; ++hop)
    {
        std::copy_n(x.begin() + hop * ha, ha, in.begin());
        RunHop(*v, &inPtr, nullptr, &outPtr, 1);
    }
    ASSERT_EQ(Inspect::TransientOffset(*v), offset);
    const float slope = static_cast<float>(offset) * (1.0f - 1.5f) * 2.0f * kPi / N;
    const float* ana = Inspect::AnalysisPhases(*v, 0);
    const float* syn = Inspect::SynthesisPhases(*v, 0);
    int onsetBins = 0;
    for (int i = 1; i < N / 2; ++i)
    {
        if (Inspect::States(*v)[Inspect::BinTargets(*v)[i]] != kVntOnset)
            continue;
        ++onsetBins;
        ASSERT_NEAR(Wrap(syn[i] - ana[i] - static_cast<float>(i) * slope), 0.0f, 5e-3f) << i;
    }
    EXPECT_GT(onsetBins, N / 4);

    // The next hop entered through an input-only step: onset peaks are advanced like
    // stationary ones and set back to stationary.
    std::vector<float> before(syn, syn + N / 2 + 1);
    std::copy_n(x.begin() + (onsetHop + 1) * ha, ha, in.begin());
    v->ProcessStep(&inPtr, nullptr, &outPtr, -1);
    v->ProcessStep(&inPtr, nullptr, &outPtr, 3);
    const float* advance = Inspect::PhaseAdvance(*v);
    int checked = 0;
    for (int j = 0; j < Inspect::NumPeaks(*v); ++j)
    {
        const int k = Inspect::PeakList(*v)[j];
        if (k == 0 || Inspect::BinTargets(*v)[k] != k)
            continue; // a peak bin may itself be locked to a neighbouring peak
        EXPECT_NE(Inspect::States(*v)[k], kVntOnset) << k;
        EXPECT_NEAR(Wrap(syn[k] - (advance[k] * 1.5f + before[k])), 0.0f, 2e-3f) << k;
        ++checked;
    }
    EXPECT_GT(checked, 10);
}

// A sync point ahead holds onsets back and, at factor 1, turns pass-through on; reaching it
// puts the onset at the sync offset.
TEST(VocoderSync, SyncPointAheadThenReached)
{
    const int ha = 512;
    for (const bool enabled : {true, false})
    {
        auto v = MakeVocoder(N, ha, ha, 1);
        v->SetFreezeMode(true); // clears pass-through
        v->SetFreezeMode(false);
        const auto x = MakeSine(1234.0, 44100.0, 40 * ha, 0.3);
        std::vector<float> in(ha), out(ha);
        float* inPtr = in.data();
        float* outPtr = out.data();
        int hop = 0;
        auto run = [&] {
            std::copy_n(x.begin() + hop * ha, ha, in.begin());
            RunHop(*v, &inPtr, nullptr, &outPtr, 1);
            ++hop;
        };
        for (int h = 0; h < 12; ++h)
            run();
        ASSERT_FALSE(Inspect::PassThrough(*v));
        v->SetSyncPosition(1500, enabled);
        EXPECT_EQ(Inspect::SyncOffset(*v), -36);
        run(); // 988: ahead
        EXPECT_EQ(Inspect::PassThrough(*v), enabled);
        EXPECT_FALSE(v->IsSyncPositionReached());
        run(); // 476: still ahead
        EXPECT_FALSE(v->IsSyncPositionReached());
        run(); // -36: this hop
        EXPECT_TRUE(v->IsSyncPositionReached());
        if (enabled)
        {
            EXPECT_EQ(Inspect::TransientOffset(*v), -36);
        }
    }
}
} // namespace
