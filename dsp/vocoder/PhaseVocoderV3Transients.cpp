// Step 3 of CPhaseVocoderV3, channel 0: transient classification of every peak region
// (stationary, held, onset, post-onset) from spectral flux and energy-time centroids.
#include <algorithm>
#include <cstring>

#include "vector/Lanes4.h"
#include "vector/VectorOps.h"
#include "vocoder/PhaseVocoderV3.h"

namespace
{
constexpr float kTiny = 1e-24f;
constexpr float kFluxFloor = 1e-14f;
constexpr float kStationaryFlux = 0.75f;
constexpr float kOnsetFlux = 5.0f;
} // namespace

struct CPhaseVocoderV3::TransientSums
{
    float centroidScale = 1.0f; // G: the centroid thresholds shrink with small hops
    float low = -0.2f;
    float high = 0.1f;
    float globalThreshold = -0.225f;
    float timeSum = 0.0f;      // t
    float timedEnergy = kTiny; // E_t
    float lowEnergy = 0.0f;    // E_m
    float total = 0.0f;        // C
    float centroid = 0.0f;     // h
    float heldEnergy = 0.0f;
    float onsetEnergy = 0.0f;
    float postOnsetEnergy = 0.0f;
    bool onsetOccurred = false;
};

void CPhaseVocoderV3::DetectTransients() noexcept
{
    TransientSums sums;
    const int N = frameSize;
    sums.centroidScale = std::min(1.0f, static_cast<float>(analysisHopSize) / static_cast<float>(N / 8));
    if (freezeMode)
    {
        sums.low = -0.5f;
        sums.high = 0.5f;
        sums.globalThreshold = -0.5f;
    }
    else if (requestedFactor >= 1.5f)
    {
        sums.globalThreshold = -0.25f;
    }
    Row(transientStates, 0)[0] = kVntStationary;

    MeasureLowBand(sums);
    MeasureRegions(sums);
    sums.total = sums.timedEnergy + sums.lowEnergy;
    sums.centroid = sums.timeSum / (sums.timedEnergy + kTiny);
    ClassifyPeaks(sums);
    LocateOnset(sums.onsetOccurred);
    if (ApplySyncPoint())
        return;
    ApplyGlobalDecisions(sums);
}

// The bins below L act as one region for list positions 0 .. L-2. The centroid is stored by
// list position here but read by peak bin later; the low band's peaks are bins 1 .. L-1, so
// they read the same value except the last, which its own region overwrites.
void CPhaseVocoderV3::MeasureLowBand(TransientSums& sums) noexcept
{
    const int L = std::max(1, fftSize / 256);
    if (L < 2)
        return;
    const int n = L / 2;
    const float* mag = Row(magnitudes, 0);
    const int age = std::min(frameSize / std::max(analysisHopSize, 1) / 4 + 1, kHistoryRows - 1);
    const float* old = HistoryRow(age);
    const float* rea = Row(reassignment, 0);

    float flux = 0.0f, energy = kTiny, oldEnergy = kTiny, timeSum = 0.0f;
    for (int i = 1; i < L; ++i)
    {
        const float diff = mag[i] - old[i];
        if (diff * diff > kFluxFloor)
            flux += diff * diff;
        const float e = mag[i] * mag[i];
        energy += e;
        oldEnergy += old[i] * old[i];
        timeSum -= rea[i];
        if (i > n)
        {
            sums.timeSum -= rea[i];
            sums.timedEnergy += e;
        }
        else
        {
            sums.lowEnergy += e;
        }
    }
    float* flux_ = Row(regionFlux, 0);
    float* centroids = Row(peakCentroids, 0);
    float* energies = Row(regionEnergy, 0);
    for (int p = 0; p <= L - 2; ++p)
    {
        flux_[p] = flux / oldEnergy;
        centroids[p] = timeSum / energy;
        energies[p] = sums.lowEnergy / static_cast<float>(L - 1);
    }
}

// Each peak's region: the bins (walked upward from where the last region ended) locked to a
// peak at or below it. The walk starts at bin L-2 and list position L-2, overlapping the low
// band by one entry on purpose: that entry is measured again as a region of its own.
//
// Every bin's four terms are computed first, element by element, so that a region's sums
// are one vector add per bin, in bin order (the same roundings as four running sums). A flux
// term under the floor is +0, which leaves the non-negative flux sum as it is, and adding
// the negated reassignment value is subtracting it.
void CPhaseVocoderV3::MeasureRegions(TransientSums& sums) noexcept
{
    const int L = std::max(1, fftSize / 256);
    const int half = fftSize / 2;
    const float* mag = Row(magnitudes, 0);
    const int age = std::min(frameSize / std::max(analysisHopSize, 1) / 4 + 1, kHistoryRows - 1);
    const float* old = HistoryRow(age);
    const float* rea = Row(reassignment, 0);
    const int* list = Row(peakList, 0);
    const int* targets = Row(binTargets, 0);
    float* flux_ = Row(regionFlux, 0);
    float* centroids = Row(peakCentroids, 0);
    float* energies = Row(regionEnergy, 0);

    using vnt::V4;
    using vnt::Load4;
    float* terms = Row(regionTerms, 0);
    const V4 floor4 = {kFluxFloor, kFluxFloor, kFluxFloor, kFluxFloor};
    const V4 zero4 = {0.0f, 0.0f, 0.0f, 0.0f};
    for (int b = 0; b < half; b += 4) // half is a multiple of 4
    {
        const V4 m = Load4(mag + b), o = Load4(old + b);
        const V4 diff = m - o;
        const V4 d2 = diff * diff;
        const V4 flux = d2 > floor4 ? d2 : zero4;
        const V4 energy = m * m, oldEnergy = o * o, time = -Load4(rea + b);
        // Four bins' terms from four rows of four: a transpose.
        const V4 t0 = __builtin_shufflevector(flux, energy, 0, 4, 1, 5);
        const V4 t1 = __builtin_shufflevector(oldEnergy, time, 0, 4, 1, 5);
        const V4 t2 = __builtin_shufflevector(flux, energy, 2, 6, 3, 7);
        const V4 t3 = __builtin_shufflevector(oldEnergy, time, 2, 6, 3, 7);
        const V4 rows[4] = {__builtin_shufflevector(t0, t1, 0, 1, 4, 5), __builtin_shufflevector(t0, t1, 2, 3, 6, 7),
                            __builtin_shufflevector(t2, t3, 0, 1, 4, 5), __builtin_shufflevector(t2, t3, 2, 3, 6, 7)};
        std::memcpy(terms + 4 * b, rows, sizeof(rows));
    }

    const int start = std::max(L - 2, 0);
    int bin = start;
    for (int pos = start; pos < numPeaks; ++pos)
    {
        const int k = list[pos];
        V4 acc = {0.0f, kTiny, kTiny, 0.0f}; // flux, energy, old energy, time sum
        for (; bin < half && targets[bin] <= k; ++bin)
            acc += Load4(terms + 4 * bin);
        const float energy = acc[1];
        const float timeSum = acc[3];
        flux_[pos] = acc[0] / acc[2];
        energies[pos] = energy;
        centroids[k] = timeSum / energy;
        sums.timeSum += timeSum;
        sums.timedEnergy += energy;
    }
}

void CPhaseVocoderV3::ClassifyPeaks(TransientSums& sums) noexcept
{
    const int* list = Row(peakList, 0);
    const float* flux = Row(regionFlux, 0);
    const float* centroids = Row(peakCentroids, 0);
    const float* energies = Row(regionEnergy, 0);
    const VntTransientState_t* previous = Row(previousStates, 0);
    VntTransientState_t* states = Row(transientStates, 0);
    const bool firstHop = hopCount == 1;
    const float G = sums.centroidScale;

    for (int j = 0; j < numPeaks; ++j)
    {
        const int k = list[j];
        const float F = flux[j];
        const float c = centroids[k];
        const VntTransientState_t p = previous[k];
        VntTransientState_t state = kVntStationary;
        if (F <= kStationaryFlux)
        {
            state = kVntStationary;
        }
        else if (c <= G * sums.low || sums.centroid <= sums.globalThreshold)
        {
            // Energy late in the frame: hold the old magnitude until the onset is centred.
            state = firstHop ? kVntOnset : kVntHeld;
            sums.heldEnergy += energies[j];
        }
        else if (c < G * sums.high || p == kVntHeld)
        {
            if ((F > kOnsetFlux && p != kVntOnset) || p == kVntHeld)
            {
                state = kVntOnset;
                sums.onsetEnergy += energies[j];
                sums.onsetOccurred = true;
            }
        }
        else if (factor != requestedFactor && p == kVntOnset)
        {
            state = kVntHeld;
            sums.heldEnergy += energies[j];
        }
        else if (factor < 0.5f)
        {
            state = kVntPostOnset;
            sums.postOnsetEnergy += energies[j];
        }
        else
        {
            state = firstHop ? kVntOnset : kVntStationary;
        }
        states[k] = state;
    }
}

// transientOffset: the onset's distance from the frame centre, when within one hop.
void CPhaseVocoderV3::LocateOnset(bool onsetOccurred) noexcept
{
    transientOffset = 0;
    // A silent frame's largest sample is its first: the offset stays 0.
    if (!onsetOccurred || keptFrameSilent)
        return;
    const int N = frameSize;
    float* frame = Row(workFrames, 1); // channel 0's windowed, rotated frame
    vntfAbs(frame, fftSize);
    float largest = 0.0f;
    int e = 0;
    vntfMaxWithIndex(frame, &largest, &e, fftSize);
    if (e <= analysisHopSize)
        transientOffset = e;
    else if (e > N - analysisHopSize)
        transientOffset = e - N;
}

// A sync point within this hop forces the onset there; one still ahead holds every onset back.
bool CPhaseVocoderV3::ApplySyncPoint() noexcept
{
    const int halfHop = analysisHopSize / 2;
    if (!syncEnabled || syncPosition > frameSize / 2 || syncPosition < syncOffset - halfHop)
        return false;
    if (syncPosition <= syncOffset + halfHop)
    {
        transientOffset = syncOffset;
        ChangeStates(kVntHeld, kVntOnset);
    }
    else
    {
        ChangeStates(kVntOnset, kVntHeld);
        if (requestedFactor == 1.0f)
            passThrough = true;
    }
    return true;
}

void CPhaseVocoderV3::ApplyGlobalDecisions(const TransientSums& sums) noexcept
{
    const float G = sums.centroidScale;
    bool passThroughRequested = false;
    if (sums.onsetEnergy / sums.total > 0.2f)
    {
        ChangeStates(kVntHeld, kVntOnset);
        passThroughRequested = requestedFactor == 1.0f && syncPosition > -frameSize / 2;
    }
    if (sums.heldEnergy / sums.total > 0.2f && sums.centroid < G * sums.low &&
        sums.heldEnergy > sums.onsetEnergy)
    {
        ChangeStates(kVntOnset, kVntHeld);
        return;
    }
    if (sums.postOnsetEnergy / sums.total > 0.4f)
        ChangeStates(kVntStationary, kVntPostOnset);
    if (passThroughRequested)
        passThrough = true;
}

void CPhaseVocoderV3::ChangeStates(VntTransientState_t from, VntTransientState_t to) noexcept
{
    const int* list = Row(peakList, 0);
    VntTransientState_t* states = Row(transientStates, 0);
    for (int j = 0; j < numPeaks; ++j)
        if (states[list[j]] == from)
            states[list[j]] = to;
}
