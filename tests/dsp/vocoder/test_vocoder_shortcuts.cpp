// Work the vocoder skips or shortens must not change a bit of what it computes: bin locking
// from its table against the plain search, and the phases of channels after the first,
// measured only where synthesis reads them.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "support/TestSignals.h"
#include "vocoder/VocoderTestRig.h"

using Inspect = CPhaseVocoderV3Inspector;

namespace
{
// The locking loop as a plain search: each bin's search restarts `back` list positions
// before the previous bin's peak and stops at the first position whose lower peak is no
// farther than the upper one (or at the end of the list, or at a zero entry).
std::vector<int> LockPlain(const std::vector<int>& list, int numPeaks, std::vector<int> targets, int back)
{
    int p = 1;
    for (int& t : targets)
    {
        for (int q = p; q <= numPeaks; ++q)
        {
            const int lower = list[q - 1];
            const bool last = q == numPeaks;
            const int upper = last ? lower : list[q];
            if (last || upper == 0 || std::abs(t - lower) <= std::abs(t - upper))
            {
                t = lower;
                p = std::max(q - back, 1);
                break;
            }
        }
    }
    return targets;
}
} // namespace

TEST(VocoderShortcuts, BinLockingMatchesThePlainSearch)
{
    constexpr int N = 4096;
    auto v = vnttest::MakeVocoder(N, 512, 512, 1);
    std::mt19937 rng(41);
    enum Kind { Ascending, WithDuplicates, LeadingZeros, Unordered };
    for (int kind : {Ascending, WithDuplicates, LeadingZeros, Unordered})
        for (int back : {1, 3})
            for (int trial = 0; trial < 40; ++trial)
            {
                const int numPeaks = 1 + static_cast<int>(rng() % 300);
                const int numBins = 1 + static_cast<int>(rng() % (N / 2));
                std::vector<int> list(N / 2, 0);
                for (int j = 0; j < numPeaks; ++j)
                    list[j] = static_cast<int>(rng() % (N / 2));
                if (kind != Unordered)
                    std::sort(list.begin(), list.begin() + numPeaks);
                if (kind == Ascending)
                    for (int j = 1; j < numPeaks; ++j)
                        list[j] = std::max(list[j], list[j - 1] + 1);
                if (kind == LeadingZeros)
                    std::fill(list.begin(), list.begin() + std::min(numPeaks, 3), 0);
                // Frequency bins near each bin, as the analysis gives them, some far off.
                std::vector<int> targets(static_cast<size_t>(numBins));
                for (int l = 0; l < numBins; ++l)
                    targets[l] = rng() % 8 == 0 ? static_cast<int>(rng() % (N / 2))
                                                : std::clamp(l + static_cast<int>(rng() % 9) - 4, 0, N / 2 - 1);
                std::copy(list.begin(), list.end(), Inspect::PeakList(*v));
                std::copy(targets.begin(), targets.end(), Inspect::BinTargets(*v));
                Inspect::NumPeaks(*v) = numPeaks;
                Inspect::NumBins(*v) = numBins;
                Inspect::LockBinsWithin(*v, back);
                const std::vector<int> expected = LockPlain(list, numPeaks, targets, back);
                const int* got = Inspect::BinTargets(*v);
                for (int l = 0; l < numBins; ++l)
                    ASSERT_EQ(got[l], expected[l])
                        << "kind " << kind << " back " << back << " trial " << trial << " bin " << l;
            }
}

// Two channels with the same input come out the same to the bit, held and onset bins
// included: channel 1 measures only the phases those bins read, channel 0 all of them.
TEST(VocoderShortcuts, ChannelsAfterTheFirstMatchChannelZeroOnTheSameInput)
{
    constexpr int N = 4096;
    constexpr double kRate = 44100.0;
    for (int hs : {384, 768})
    {
        auto v = vnttest::MakeVocoder(N, 512, hs, 2);
        // Tones with clicks and noise bursts: onsets, held bins and steady peaks.
        std::vector<float> x = vnttest::MakeSine(331.0, kRate, 40 * N, 0.3);
        const std::vector<float> noise = vnttest::MakeNoise(9u, static_cast<int>(x.size()), 0.4f);
        for (size_t i = 0; i < x.size(); ++i)
        {
            x[i] += 0.2f * static_cast<float>(std::sin(0.0913 * static_cast<double>(i)));
            if (i % 9000 < 300)
                x[i] += noise[i] * static_cast<float>(1.0 - (i % 9000) / 300.0);
        }
        int heldOrOnsetHops = 0;
        vnttest::StreamOptions opt;
        opt.numHops = static_cast<int>(x.size()) / 512;
        opt.beforeHop = [&](CPhaseVocoderV3& voc, int) {
            const VntTransientState_t* states = Inspect::States(voc);
            const int* targets = Inspect::BinTargets(voc);
            for (int i = 1; i < Inspect::NumBins(voc); ++i)
                if (states[targets[i]] == kVntHeld || states[targets[i]] == kVntOnset)
                {
                    ++heldOrOnsetHops;
                    break;
                }
        };
        const vnttest::Channels out = vnttest::Stream(*v, {x, x}, opt);
        EXPECT_GT(heldOrOnsetHops, 5) << "the signal must give held or onset bins";
        ASSERT_EQ(out[0].size(), out[1].size());
        EXPECT_TRUE(out[0] == out[1]) << "hs " << hs;
        double energy = 0;
        for (float s : out[1])
            energy += double(s) * s;
        EXPECT_GT(energy, 1.0);
    }
}
