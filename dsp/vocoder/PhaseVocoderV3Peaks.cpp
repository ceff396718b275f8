// Step 2 of CPhaseVocoderV3: peak picking on channel 0 from the measured instantaneous
// frequencies, and locking of every bin to a peak.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <emmintrin.h>

#include "vector/Lanes4.h"
#include "vocoder/PhaseVocoderV3.h"

namespace
{
constexpr float kTwoPi = 6.2831855f;

bool WasOnset(VntTransientState_t s) { return (s == kVntOnset) | (s == kVntPostOnset); }
} // namespace

int CPhaseVocoderV3::PickPeaks() noexcept
{
    const int B = numBins;
    numPeaks = 0;
    if (freezeMode)
    {
        int* list = Row(peakList, 0);
        int* targets = Row(binTargets, 0);
        for (int i = 0; i < B; ++i)
            list[i] = targets[i] = i;
        return B;
    }
    FindFrequencyBins();
    const int numCandidates = CollectCandidates();
    numPeaks = AcceptPeaks(numCandidates);
    LockBinsToPeaks();
    return numPeaks;
}

// binTargets[i] = the bin nearest to bin i's measured frequency.
void CPhaseVocoderV3::FindFrequencyBins() noexcept
{
    const int M = fftSize;
    const float scale = static_cast<float>(M) / (kTwoPi * static_cast<float>(analysisHopSize));
    const float* advance = Row(phaseAdvance, 0);
    int* targets = Row(binTargets, 0);
    const int top = M / 2 - 1;
    const float topF = static_cast<float>(top);
    // Four bins at a time, the same products and sums; lanes that are not converted (below 1,
    // NaN, at or past the top) convert a harmless 1 instead.
    using V4 = float __attribute__((vector_size(16)));
    using I4 = int __attribute__((vector_size(16)));
    const V4 scale4 = {scale, scale, scale, scale};
    const V4 half4 = {0.5f, 0.5f, 0.5f, 0.5f};
    const V4 one4 = {1.0f, 1.0f, 1.0f, 1.0f};
    const V4 top4 = {topF, topF, topF, topF};
    const I4 topI = {top, top, top, top};
    I4 bins = {0, 1, 2, 3};
    const I4 four = {4, 4, 4, 4};
    int i = 0;
    for (; i + 4 <= numBins; i += 4, bins += four)
    {
        V4 a;
        std::memcpy(&a, advance + i, sizeof(a));
        const V4 y = scale4 * a + half4;
        const I4 above = y >= one4;
        const I4 atTop = y >= top4;
        const I4 whole = __builtin_convertvector((above & ~atTop) != 0 ? y : one4, I4);
        const I4 t = above != 0 ? (atTop != 0 ? topI : whole) : bins;
        std::memcpy(targets + i, &t, sizeof(t));
    }
    for (; i < numBins; ++i)
    {
        // floor(y) without the library call: floor(y) <= 0 exactly when y < 1, and for
        // 1 <= y < top truncation is the floor.
        const float y = scale * advance[i] + 0.5f;
        if (!(y >= 1.0f)) // also catches NaN from a broken input
            targets[i] = i;
        else
            targets[i] = y >= topF ? top : static_cast<int>(y);
    }
}

// Candidates go to peakList in ascending order: where the neighbouring bins' frequencies
// converge (d changes sign), plus bins whose region was an onset in the previous hop.
int CPhaseVocoderV3::CollectCandidates() noexcept
{
    const int B = numBins;
    const int L = std::max(1, fftSize / 256);
    const int* targets = Row(binTargets, 0);
    const VntTransientState_t* previous = Row(previousStates, 0);
    int* candidates = Row(peakList, 0);
    auto d = [targets](int i) { return targets[i] - i; };

    // Branch-free appends: the entry is written always and kept when the test holds (the
    // list has room for every bin below B).
    int n = 0;
    for (int i = 1; i < std::min(L, B); ++i)
        candidates[n++] = i;
    for (int i = L; i < std::min(2 * L, B); ++i)
    {
        candidates[n] = i;
        n += static_cast<int>(((d(i) <= 0) & (d(i - 1) >= 0)) | WasOnset(previous[i]));
    }
    // From 2L on, four bins are tested at a time and a block's hits are packed with one store:
    // the lanes of its hit pattern from a table, the count from another (no branch per block
    // or bin; the store's unused entries lie past the list's end and are overwritten next).
    using vnt::I4;
    using vnt::LoadInts4;
    static constexpr I4 kHitLanes[16] = {{0, 0, 0, 0}, {0, 0, 0, 0}, {1, 0, 0, 0}, {0, 1, 0, 0},
                                         {2, 0, 0, 0}, {0, 2, 0, 0}, {1, 2, 0, 0}, {0, 1, 2, 0},
                                         {3, 0, 0, 0}, {0, 3, 0, 0}, {1, 3, 0, 0}, {0, 1, 3, 0},
                                         {2, 3, 0, 0}, {0, 2, 3, 0}, {1, 2, 3, 0}, {0, 1, 2, 3}};
    static constexpr int kHitCount[16] = {0, 1, 1, 2, 1, 2, 2, 3, 1, 2, 2, 3, 2, 3, 3, 4};
    const I4 one = {1, 1, 1, 1};
    int i = 2 * L;
    for (; i + 4 <= B; i += 4)
    {
        const I4 bins = I4{0, 1, 2, 3} + i;
        const I4 here = LoadInts4(targets + i) - bins;
        const I4 below = LoadInts4(targets + i - 1) - (bins - one);
        const I4 state = LoadInts4(previous + i);
        const I4 hit = ((here <= 0) & (below > 0)) | (state == static_cast<int>(kVntOnset)) |
                       (state == static_cast<int>(kVntPostOnset));
        const int pattern = _mm_movemask_ps(_mm_castsi128_ps(reinterpret_cast<__m128i>(hit)));
        const I4 packed = kHitLanes[pattern] + i;
        std::memcpy(candidates + n, &packed, sizeof(packed)); // n <= i - 1, so n + 3 < B
        n += kHitCount[pattern];
    }
    for (; i < B; ++i)
    {
        candidates[n] = i;
        n += static_cast<int>(((d(i) <= 0) & (d(i - 1) > 0)) | WasOnset(previous[i]));
    }
    return n;
}

int CPhaseVocoderV3::AcceptPeaks(int numCandidates) noexcept
{
    const int B = numBins;
    int* candidates = Row(peakList, 0);
    if (numCandidates == 0)
    {
        candidates[0] = B - 1;
        return 1;
    }
    int* accepted = Row(peakScratch, 0);
    int pos = 0;
    int n = AcceptLowBandPeaks(candidates, numCandidates, accepted);
    pos = n;
    if (n <= 1 && numCandidates >= 2)
    {
        // The second candidate is judged against its neighbours; the first is kept only if
        // the low band took it.
        const float* mag = Row(magnitudes, 0);
        const float m1 = mag[candidates[1]];
        const bool notBelowNext = numCandidates < 3 || m1 >= mag[candidates[2]];
        if (notBelowNext || m1 < mag[candidates[0]])
            accepted[n++] = candidates[1];
        pos = 2;
    }
    n = AcceptMidBandPeaks(candidates, numCandidates, pos, accepted, n);
    n = AcceptHighBandPeaks(candidates, numCandidates, pos, accepted, n);

    // The last entry becomes B-1, replacing (not adding to) the highest peak found, so the
    // top region always reaches the last processed bin.
    if (n == 0)
    {
        candidates[numCandidates - 1] = B - 1;
        return numCandidates;
    }
    accepted[n - 1] = B - 1;
    std::memcpy(candidates, accepted, sizeof(int) * static_cast<size_t>(n));
    return n;
}

// Every leading candidate below M/64 is a peak.
int CPhaseVocoderV3::AcceptLowBandPeaks(const int* cand, int numCandidates, int* accepted) noexcept
{
    const int limit = fftSize / 64;
    int n = 0;
    while (n < numCandidates && cand[n] < limit)
    {
        accepted[n] = cand[n];
        ++n;
    }
    return n;
}

// Up to M/8 a candidate is a peak when it is not below the magnitudes at the edges of the
// band of bins whose frequencies are nearer to it than to its neighbouring candidates.
int CPhaseVocoderV3::AcceptMidBandPeaks(const int* cand, int numCandidates, int& pos,
                                        int* accepted, int n) noexcept
{
    const int M = fftSize;
    const int B = numBins;
    if (pos >= numCandidates || cand[pos] >= M / 8)
        return n;
    const int* targets = Row(binTargets, 0);
    const float* mag = Row(magnitudes, 0);

    const int first = cand[pos];
    const int below = pos > 0 ? cand[pos - 1] : 0;
    int b = std::max(first, 1);
    while (b >= 1 && std::abs(targets[b] - first) < std::abs(targets[b] - below))
        --b;
    int lower = b + 1;

    const int limit = std::min(M / 2 - 1, B - 2);
    using I4 = int __attribute__((vector_size(16)));
    auto absolute = [](I4 x) {
        const I4 sign = x >> 31;
        return (x ^ sign) - sign;
    };
    // From w up to the first bin nearer to u than to v (or the limit). Four bins at a time
    // while the whole block lies below the limit: most walks end inside their first block, a
    // branch that mostly goes one way where the bin-by-bin exit was a guess per candidate.
    auto walkUp = [&](int v, int u, int w) {
        for (; w + 4 <= limit; w += 4)
        {
            I4 t;
            std::memcpy(&t, targets + w, sizeof(t));
            const I4 nearer = absolute(t - v) < absolute(t - u);
            const int walked = _mm_movemask_ps(_mm_castsi128_ps(reinterpret_cast<__m128i>(nearer)));
            if (walked != 0xF)
                return w + __builtin_ctz(~walked);
        }
        while (w < limit && std::abs(targets[w] - v) < std::abs(targets[w] - u))
            ++w;
        return w;
    };
    while (pos < numCandidates && cand[pos] < M / 8)
    {
        const int v = cand[pos];
        const bool hasNext = pos + 1 < numCandidates;
        const int w = hasNext ? walkUp(v, cand[pos + 1], std::max(v, 1)) : std::max({v, 1, limit});
        const int upper = std::max(0, std::min(w - 1, B - 2));
        // Branch-free append (the scratch list has room for every candidate).
        accepted[n] = v;
        n += static_cast<int>((mag[v] >= mag[lower]) & (mag[v] >= mag[upper]));
        lower = upper + 1;
        ++pos;
    }
    return n;
}

// Above M/8: local maxima among the neighbouring candidates, and former onsets. The last
// candidate has no upper neighbour and is judged against the lower one alone.
int CPhaseVocoderV3::AcceptHighBandPeaks(const int* cand, int numCandidates, int pos,
                                         int* accepted, int n) noexcept
{
    return AcceptLocalMaxima(cand, numCandidates, pos, accepted, n, Row(previousStates, 0));
}

// Candidates from `pos` on that are local maxima among their neighbours; with `previous`, also
// those that were onsets (null: local maxima alone).
int CPhaseVocoderV3::AcceptLocalMaxima(const int* cand, int numCandidates, int pos,
                                       int* accepted, int n,
                                       const VntTransientState_t* previous) noexcept
{
    const float* mag = Row(magnitudes, 0);
    const int B = numBins;
    // Branch-free appends: the entry is written always and kept when the test holds (the
    // scratch list has room for every candidate). A candidate at or past B is never kept and
    // reads bin 0 in its place.
    auto judge = [&](int at, bool hasLower, bool hasUpper) {
        const int v = cand[at];
        const bool inRange = v < B;
        const int k = inRange ? v : 0;
        const float m = mag[k];
        const bool notBelowLower = !hasLower || m >= mag[cand[at - 1]];
        const bool notBelowUpper = !hasUpper || m >= mag[cand[at + 1]];
        const bool onset = previous != nullptr && WasOnset(previous[k]);
        accepted[n] = v;
        n += static_cast<int>(inRange & ((notBelowLower & notBelowUpper) | onset));
    };
    if (pos >= numCandidates)
        return n;
    if (pos == 0)
        judge(pos++, false, numCandidates > 1);
    for (; pos + 1 < numCandidates; ++pos)
        judge(pos, true, true);
    if (pos < numCandidates)
        judge(pos, true, false);
    return n;
}

// Every bin below B is locked to the nearer of the two peaks around its frequency; ties go to
// the lower peak. Only entries 0 .. numPeaks-1 of the list are read. A bin's frequency bin
// lies within M/(2 Ha) bins of the bin itself, so the search for the next bin can restart
// three list positions back instead of at the start.
void CPhaseVocoderV3::LockBinsToPeaks() noexcept
{
    LockBinsWithin(3);
}

// The locking loop; each bin's search restarts `restartBack` list positions before the peak
// the previous bin was locked to, and stops at the first position q where the bin's
// frequency bin t is no nearer to list[q] than to list[q-1] (or at the list's end).
//
// On an ascending list that stop test, once true for a bin t, is true for every lower t:
// the first stopping position over the whole list, firstStop[t], rises with t and one pass
// over the list fills it for every t. A search from p then ends at firstStop[t] when that is not below p,
// else at p itself when p stops, else wherever the plain search from p ends.
void CPhaseVocoderV3::LockBinsWithin(int restartBack) noexcept
{
    const int* list = Row(peakList, 0);
    int* targets = Row(binTargets, 0);
    if (numPeaks < 1)
        return;
    auto stops = [&](int t, int q) {
        if (q == numPeaks)
            return true;
        const int lowerPeak = list[q - 1];
        const int upperPeak = list[q];
        return upperPeak == 0 || std::abs(t - lowerPeak) <= std::abs(t - upperPeak);
    };
    auto search = [&](int t, int p) {
        int q = p;
        while (!stops(t, q))
            ++q;
        return q;
    };

    bool ascending = true;
    for (int q = 1; q < numPeaks; ++q)
        ascending = ascending && list[q - 1] <= list[q];
    if (!ascending)
    {
        int p = 1;
        for (int l = 0; l < numBins; ++l)
        {
            const int q = search(targets[l], p);
            targets[l] = list[q - 1];
            p = std::max(q - restartBack, 1);
        }
        return;
    }

    // Position q stops every t up to its bound: the midpoint of its two peaks (t no nearer to
    // the upper one), or everything at the list's end, at a zero entry or between equal
    // peaks. The bounds rise with q, so runs of q fill the table. Runs are short: the first
    // kLockRunBlock entries of each are written whether the run is that long or not (no branch
    // to mispredict), the rest four at a time; the overshoot is overwritten by the next run
    // or lands in the table's slack past the last frequency bin.
    const int range = fftSize / 2; // frequency bins lie in 0 ... M/2 - 1
    int* firstStop = Row(lockTable, 0);
    using I4 = int __attribute__((vector_size(16)));
    int t = 0;
    for (int q = 1; q <= numPeaks && t < range; ++q)
    {
        int bound = range - 1;
        if (q < numPeaks && list[q] != 0 && list[q - 1] != list[q])
            bound = std::min((list[q - 1] + list[q]) / 2, range - 1);
        const I4 fill = {q, q, q, q};
        for (int u = 0; u < kLockRunBlock; u += 4)
            std::memcpy(firstStop + t + u, &fill, sizeof(fill));
        for (int u = t + kLockRunBlock; u <= bound; u += 4)
            std::memcpy(firstStop + u, &fill, sizeof(fill));
        t = std::max(t, bound + 1);
    }

    int p = 1;
    auto lockOne = [&](int l) {
        const int target = targets[l];
        int q;
        if (static_cast<unsigned>(target) >= static_cast<unsigned>(range))
            q = search(target, p);
        else if (firstStop[target] >= p)
            q = firstStop[target];
        else
            q = stops(target, p) ? p : search(target, p + 1);
        targets[l] = list[q - 1];
        p = std::max(q - restartBack, 1);
    };
    // Four bins at a time where every one ends at its first stop: all in range, and each first
    // stop not before the restart the bin before it leaves (stops are never below 1, so the
    // restart's floor of 1 needs no test). Other blocks go bin by bin.
    const I4 back = {restartBack, restartBack, restartBack, restartBack};
    int l = 0;
    for (; l + 4 <= numBins; l += 4)
    {
        I4 t;
        std::memcpy(&t, targets + l, sizeof(t));
        const I4 outside = (t < 0) | (t >= range);
        if (_mm_movemask_ps(_mm_castsi128_ps(reinterpret_cast<__m128i>(outside))) != 0)
        {
            for (int j = 0; j < 4; ++j)
                lockOne(l + j);
            continue;
        }
        const I4 q = {firstStop[t[0]], firstStop[t[1]], firstStop[t[2]], firstStop[t[3]]};
        I4 before = __builtin_shufflevector(q, q, 0, 0, 1, 2);
        before[0] = p + restartBack;
        const I4 late = q < before - back;
        if (_mm_movemask_ps(_mm_castsi128_ps(reinterpret_cast<__m128i>(late))) != 0)
        {
            for (int j = 0; j < 4; ++j)
                lockOne(l + j);
            continue;
        }
        for (int j = 0; j < 4; ++j)
            targets[l + j] = list[q[j] - 1];
        p = std::max(q[3] - restartBack, 1);
    }
    for (; l < numBins; ++l)
        lockOne(l);
}
