// A partial near the second input's start bin that the peak picking loses for a hop: its bins
// stay with the peak they had, whose phase advances as a stationary peak's. That peak is not
// classified this hop; the state it was given as a peak the hop before (an onset's reset and
// gain, a hold's old magnitudes) belonged to that hop and must not come back with it.
//
// The loss is the peak picking's own, on a lone steady partial. The state of the hop before is
// given to the lost peak by hand: the bins of a peak that was an onset are peak candidates in
// the next hop, and no signal tried (onsets, steps, clicks, bursts, with and without a louder
// tone below) had a partial's own peak lost right after its onset or its hold.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ostream>
#include <vector>

#include "vocoder/VocoderTestRig.h"

namespace
{
using Inspect = CPhaseVocoderV3Inspector;
using namespace vnttest;

// The nested vocoder at 44.1 kHz and pitch 2: a stretch by 2, bins limited to a quarter of the
// frame, the second input from 1500 Hz up. A lone partial two bins below the start bin, which
// the peak picking (its place taken by the last bin now and then) loses for a hop every few hops.
constexpr int N = 4096, kHa = 256, kHs = 512;
constexpr int kStartBin = 139;
constexpr int kBinLimit = N / 4;
constexpr double kPartialBin = 137.3;
constexpr int kPeak = 137;
constexpr double kLevel = 0.3;
constexpr int kHops = 70;
constexpr int kSettled = 20; // hops before which nothing is measured

struct Stale
{
    const char* name;
    VntTransientState_t state; // the peak's state of the hop before it was lost
    bool heldFromSilence;      // its bins' held magnitudes from before the partial began
};

void PrintTo(const Stale& s, std::ostream* os)
{
    *os << s.name;
}

struct Played
{
    std::vector<double> levelDb; // per output hop, against the partial's level
    std::vector<int> renewedHops; // hops whose bins near the partial were kept with its lost peak
};

// Streams the partial (and the same partial at the output's time as the second input); before
// hop `at` (after the partial's peak was found in hop at - 1) its peak gets the stale state.
Played Play(int at, const Stale* stale)
{
    auto v = MakeVocoder(N, kHa, kHs, 1);
    v->EnableSecondInput(true);
    v->SetSecondInputStartBin(kStartBin);
    v->SetNumBins(kBinLimit);
    const double w = 2.0 * M_PI * kPartialBin / N;
    Channels in(1, std::vector<float>(static_cast<size_t>(kHops * kHa)));
    Channels second(1, std::vector<float>(static_cast<size_t>(kHops * kHs)));
    for (size_t i = 0; i < in[0].size(); ++i)
        in[0][i] = static_cast<float>(kLevel * std::sin(w * static_cast<double>(i)));
    for (size_t i = 0; i < second[0].size(); ++i)
        second[0][i] = static_cast<float>(kLevel * std::sin(w * static_cast<double>(i)));

    Played run;
    StreamOptions opt;
    opt.numHops = kHops;
    opt.second = &second;
    bool wasPeak = false;
    opt.beforeHop = [&](CPhaseVocoderV3& voc, int hop) {
        // The last hop's peaks and locks are still in place.
        const int* list = Inspect::PeakList(voc);
        const bool isPeak = hop > 0 && std::binary_search(list, list + Inspect::NumPeaks(voc), kPeak);
        if (hop > 0 && wasPeak && !isPeak && Inspect::BinTargets(voc)[kPeak] == kPeak)
            run.renewedHops.push_back(hop - 1);
        wasPeak = isPeak;
        if (stale && hop == at)
        {
            Inspect::States(voc)[kPeak] = stale->state;
            if (stale->heldFromSilence)
                std::fill_n(Inspect::HeldMagnitudes(voc, 0) + kPeak - 8, 17, 0.0f);
        }
    };
    const std::vector<float> out = Stream(*v, in, opt)[0];
    const double reference = kLevel / std::sqrt(2.0);
    for (size_t h = 0; h + kHs <= out.size(); h += kHs)
    {
        double sum = 0.0;
        for (int i = 0; i < kHs; ++i)
            sum += static_cast<double>(out[h + i]) * out[h + i];
        run.levelDb.push_back(20.0 * std::log10(std::max(std::sqrt(sum / kHs), 1e-9) / reference));
    }
    return run;
}

class VocoderLostPartial : public ::testing::TestWithParam<Stale>
{
};

TEST_P(VocoderLostPartial, RenewedPeakKeepsTheLevelWhateverItsStateTheHopBefore)
{
    const Played plain = Play(-1, nullptr);
    // The path under test: the partial's peak found in one hop, lost in the next, its bins
    // kept with it.
    const auto first = std::find_if(plain.renewedHops.begin(), plain.renewedHops.end(),
                                    [](int h) { return h >= kSettled; });
    ASSERT_NE(first, plain.renewedHops.end()) << "the peak picking never lost the partial for a hop";
    const int lost = *first;

    const Stale stale = GetParam();
    const Played run = Play(lost, &stale);
    ASSERT_NE(std::find(run.renewedHops.begin(), run.renewedHops.end(), lost), run.renewedHops.end());
    // The output hops that the lost hop's frame reaches (N / Hs of them from its own).
    double largestJump = 0.0, largestDifference = 0.0;
    const int from = lost - 2, to = std::min(lost + N / kHs + 2, static_cast<int>(run.levelDb.size()) - 1);
    for (int h = from; h <= to; ++h)
    {
        largestJump = std::max(largestJump, std::fabs(run.levelDb[h] - run.levelDb[h - 1]));
        largestDifference = std::max(largestDifference, std::fabs(run.levelDb[h] - plain.levelDb[h]));
    }
    double plainJump = 0.0;
    for (int h = kSettled; h < static_cast<int>(plain.levelDb.size()); ++h)
        plainJump = std::max(plainJump, std::fabs(plain.levelDb[h] - plain.levelDb[h - 1]));
    std::printf("%s: lost in hop %d; level per hop from hop %d:", stale.name, lost, from);
    for (int h = from; h <= to; ++h)
        std::printf(" %.2f", run.levelDb[h]);
    std::printf(" dB; largest step %.2f dB (without the stale state %.2f dB anywhere), %.2f dB from it\n",
                largestJump, plainJump, largestDifference);
    EXPECT_LT(largestJump, plainJump + 0.1) << "a jump in level where the partial was lost";
    EXPECT_LT(largestDifference, 0.1) << "against the same stream whose peak was stationary the hop before";
}

INSTANTIATE_TEST_SUITE_P(Stale, VocoderLostPartial,
                         ::testing::Values(Stale{"onset the hop before", kVntOnset, false},
                                           Stale{"held the hop before, from before the partial", kVntHeld, true}));
} // namespace
