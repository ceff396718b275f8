// Step 2 of CPhaseVocoderV3mobile: the peak rules that differ from the full vocoder's. Peak
// picking itself (frequency bins, low and middle band, the last entry) is the shared one.
#include <algorithm>
#include <cstdlib>

#include "mobile/CPhaseVocoderV3mobile.h"

namespace
{
// Below this transform size the lowest bins are no candidates of their own.
constexpr int kMinSizeForLowBins = 512;
} // namespace

// Candidates where the neighbouring bins' frequencies converge on a peak; no state keeps a bin
// a candidate, as there are no post-onset states here.
int CPhaseVocoderV3mobile::CollectCandidates() noexcept
{
    const int B = numBins;
    const int L = std::max(1, fftSize / 256);
    const int* targets = Row(binTargets, 0);
    int* candidates = Row(peakList, 0);
    auto d = [targets](int i) { return targets[i] - i; };

    int n = 0;
    if (fftSize >= kMinSizeForLowBins)
        for (int i = 1; i < std::min(L, B); ++i)
            candidates[n++] = i;
    // Branch-free appends: the entry is written always and kept when the test holds (the list
    // has room for every bin below B).
    for (int i = std::max(L, 1); i < B; ++i)
    {
        candidates[n] = i;
        n += static_cast<int>((d(i) <= 0) & (d(i - 1) > 0));
    }
    return n;
}

// Above M/8: local maxima among the neighbouring candidates only. The last candidate has no
// upper neighbour and is judged against the lower one alone.
int CPhaseVocoderV3mobile::AcceptHighBandPeaks(const int* cand, int numCandidates, int pos,
                                               int* accepted, int n) noexcept
{
    return AcceptLocalMaxima(cand, numCandidates, pos, accepted, n, nullptr);
}

// As the full vocoder's locking, with the search restarting one peak back instead of three: a
// shorter search, at the price of a bin whose frequency falls back further than one peak
// being locked to a peak above it.
void CPhaseVocoderV3mobile::LockBinsToPeaks() noexcept
{
    LockBinsWithin(1);
}
