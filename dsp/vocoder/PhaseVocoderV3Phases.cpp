// Step 3 of CPhaseVocoderV3, every channel: phase propagation with identity peak locking,
// onset phase reset, held magnitudes and the second-input masks.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "vector/Lanes4.h"
#include "vector/VectorOps.h"
#include "vocoder/PhaseVocoderV3.h"
#include "vocoder/SynthesisBlocks.h"

namespace
{
constexpr float kPi = 3.1415927f;
constexpr float kTwoPi = 6.2831855f;
constexpr float kInvTwoPi = 0.15915494f;
constexpr float kMaxOnsetWindowGain = 1.5f;
using vnt::kSecondInputCentroid;
constexpr float kSecondInputShare = 0.25f;
constexpr float kSilentBin = 1e-20f;
// The most a peak's phase moves towards the second input's in one hop: a partial drawn over
// to the other path's phase glides there, the overlapping frames keeping their sum.
constexpr float kPhaseGlide = 0.1f;
// Within the hand-over a faster glide: a quick sweep drifts the two paths' phases apart by
// about a tenth of a radian a hop there, which the slower one would only hold.
constexpr float kNearPhaseGlide = 0.3f;
// Bins below the start bin from which a partial glides: far enough for the glide to finish
// before a partial sweeping at a few hundred Hz a second reaches the start bin.
constexpr int kFollowReach = 24;
// A bin locked to a peak further off than this has lost its partial for the hop.
constexpr int kNearPeak = 3;
} // namespace

void CPhaseVocoderV3::PropagatePhases(int channel, bool markSecondInput) noexcept
{
    if (channel == 0 && numPeaks != 0 && previousStepKind < stepKind)
        DetectTransients();
    // Back at a factor of exactly 1, the phases the other factor left would stay as they are
    // for good: each peak region keeps the offset its stretch gave it, which no resampling
    // undoes and which sounds as a delay that differs from region to region (until an onset
    // happens to reset it). The hop whose frames were placed at the factor of 1 starts over
    // from the analysis phases and hands the signal through, as a stream that never left 1.
    const bool backAtUnity = channel == 0 && unityReturnPending && factor == 1.0f;
    if (backAtUnity)
    {
        passThrough = true;
        unityReturnPending = false;
    }
    if (hopCount == 1)
        transientOffset = 0;
    const float shift = static_cast<float>(transientOffset) * (1.0f - factor);

    const int M = fftSize;
    const int half = M / 2;
    float* frame = Row(synthesisFrame, 0);
    int counted = 0;
    if (numPeaks == 0)
    {
        vntfSetZero(frame, M);
    }
    else
    {
        if (channel == 0)
            ComputePeakIncrements(backAtUnity, markSecondInput);
        else
            MeasureUsedPhases(channel, shift);
        // Every bin starts from its analysis phase. The build turns bins 1 ... numBins-1 and
        // reads their analysis phases itself; the others are copied.
        float* phases = Row(synthesisPhases, channel);
        const float* analysis = Row(analysisPhases, channel);
        phases[0] = analysis[0];
        std::memcpy(phases + numBins, analysis + numBins, sizeof(float) * static_cast<size_t>(half + 1 - numBins));
        // The build writes bins 1 ... numBins-1 and the two real bins; the rest stays silent.
        vntfSetZero(frame + 2 * numBins, M - 2 * numBins);
        counted = BuildSynthesisSpectrum(channel, markSecondInput, shift);
        const float* mag = Row(magnitudes, channel);
        frame[0] = std::cos(phases[0]) * 2.0f * mag[0];
        frame[1] = std::cos(phases[half]) * 2.0f * mag[half];
    }

    const int S = secondInputStartBin;
    const int B = numBins;
    if (markSecondInput && S < B &&
        static_cast<float>(B - S - counted) / static_cast<float>(B - S) < kSecondInputShare)
    {
        MarkSecondInputBins(std::max(S, 0), B);
        counted = B - std::max(S, 0);
    }
    if (markSecondInput && S < B)
        counted += KeepRegionsWhole(std::max(S - kSpliceReach, 1), std::min(S + kSpliceReach, B));
    if (channel == 0)
        secondInputBins = markSecondInput && !passThrough ? counted : 0;

    if (channel == activeChannels - 1)
    {
        const int* targets = Row(binTargets, 0);
        const VntTransientState_t* states = Row(transientStates, 0);
        VntTransientState_t* previous = Row(previousStates, 0);
        for (int i = 1; i < B; ++i)
            previous[i] = states[targets[i]];
        factor = requestedFactor;
        factorHop = analysisHopSize;
    }
}

// Channel 0 decides the new synthesis phase of every peak; all channels use its increment.
// toAnalysisPhases: every peak takes its analysis phase (no increment).
// followSecondInput: the peaks near the second input's start bin move towards the second
// input's phase (workFrames row 0 holds its spectrum).
void CPhaseVocoderV3::ComputePeakIncrements(bool toAnalysisPhases, bool followSecondInput) noexcept
{
    if (toAnalysisPhases)
    {
        std::fill_n(Row(sinCosScratch, 0), numPeaks, 0.0f);
        StorePeakIncrements();
        return;
    }
    const int* list = Row(peakList, 0);
    VntTransientState_t* states = Row(transientStates, 0);
    float* advance = Row(phaseAdvance, 0);
    const float* expected = Row(expectedAdvance, 0);
    const float* analysis = Row(analysisPhases, 0);
    const float* synthesis = Row(synthesisPhases, 0); // still the previous hop's
    float* phases = Row(peakPhases, 0);
    const bool enteredAfterSkip = previousStepKind >= stepKind;
    const float scale = AdvanceScale();

    for (int j = 0; j < numPeaks; ++j)
    {
        const int k = list[j];
        if (states[k] == kVntOnset && !enteredAfterSkip)
        {
            // Phase reset: advance to the analysis phase, up to whole turns.
            const float x = analysis[k] - synthesis[k] - expected[k] + kPi;
            advance[k] = std::floor(-x * kInvTwoPi) * kTwoPi + x + kPi + expected[k];
            phases[j] = advance[k] + synthesis[k];
            continue;
        }
        // After input-only or skipped steps the analysis phases are not this hop's own, so an
        // onset is advanced like a stationary peak instead of reset.
        if (states[k] == kVntOnset)
            states[k] = kVntStationary;
        phases[j] = advance[k] * scale + synthesis[k];
    }
    if (followSecondInput)
        FollowSecondInputPhases();
    vntfWrapPhase(phases, phases, numPeaks);

    float* increments = Row(sinCosScratch, 0);
    for (int j = 0; j < numPeaks; ++j)
        increments[j] = phases[j] - analysis[list[j]];
    StorePeakIncrements();
    if (followSecondInput)
        KeepLostPartials();
    else
        lostZoneStart = -1;
}

// Now and then the peak picking misses a partial near the start bin for a hop (a lone
// partial with nothing picked above it is the highest peak, whose place the last bin takes),
// and its bins fall to a far peak: with that peak's increment the partial's phase, drawn to
// the second input's, would jump, and the overlapping frames cancel it. For that hop such a
// bin stays with the peak it had, whose phase advances as a stationary peak's would: the last
// hop's increment alone misses the stretch of this hop's advance (a turn and more at pitch 2).
void CPhaseVocoderV3::KeepLostPartials() noexcept
{
    static_assert(kFollowReach + kSpliceReach <= kLostZone);
    const int first = std::max(secondInputStartBin - kFollowReach, 1);
    const int end = std::min(secondInputStartBin + kSpliceReach, numBins);
    int* targets = Row(binTargets, 0);
    const VntTransientState_t* states = Row(transientStates, 0);
    const bool sameZone = lostZoneStart == first;
    lostZoneStart = first;
    int renewed = -1; // the lost peak whose increment this hop has been set
    for (int i = first; i < end; ++i)
    {
        int& last = lastNearPeak[i - first];
        const int k = targets[i];
        if (std::abs(k - i) <= kNearPeak)
        {
            last = k;
            continue;
        }
        if (sameZone && last >= 0 && states[k] != kVntOnset && states[k] != kVntHeld)
        {
            if (last != renewed)
            {
                RenewLostPeak(last);
                renewed = last;
            }
            targets[i] = last;
        }
        last = -1;
    }
}

// A lost peak's increment for this hop, as ComputePeakIncrements sets a stationary peak's
// (unless it is a peak this hop after all).
void CPhaseVocoderV3::RenewLostPeak(int k) noexcept
{
    const int* list = Row(peakList, 0);
    if (std::binary_search(list, list + numPeaks, k))
        return;
    // Not classified this hop, the peak still has the state it was given the hop before. An
    // onset's reset and gain, or a hold's old magnitudes, belonged to that hop: for its bins to
    // take them again would step the partial's level. They go on as a stationary peak's, as
    // with the far peak (never an onset or held one here); a post-onset peak turns as one.
    VntTransientState_t& state = Row(transientStates, 0)[k];
    if (state == kVntOnset || state == kVntHeld)
        state = kVntStationary;
    const float* advance = Row(phaseAdvance, 0);
    const float* analysis = Row(analysisPhases, 0);
    const float* synthesis = Row(synthesisPhases, 0); // still the previous hop's
    float phase = advance[k] * AdvanceScale() + synthesis[k];
    phase += SecondInputPhaseStep(k, phase);
    const float increment = std::remainder(phase - analysis[k], kTwoPi);
    Row(peakIncrements, 0)[k] = increment;
    Row(peakCos, 0)[k] = std::cos(increment);
    Row(peakSin, 0)[k] = std::sin(increment);
}

// Near the start bin a partial goes over from the vocoder to the second input whole, but
// gradually (KeepRegionsWhole): for a while both paths' frames of it overlap at the output,
// and with unrelated phases they would cancel as often as they add. So the stationary regions
// near the start bin glide to the second input's phase for the partial, read off its frame
// at the peak. That frame is not rotated and its window is centred
// half a sample before the vocoder's frame centre: its phase at bin k lacks pi k (1 - 1/M)
// for the centre, and the partial advances about pi k / M in the half sample, which together
// is a turn of pi per bin.
void CPhaseVocoderV3::FollowSecondInputPhases() noexcept
{
    const int S = secondInputStartBin;
    const int first = std::max(S - kFollowReach, 1);
    const int end = std::min(S + kSpliceReach, numBins);
    const int* list = Row(peakList, 0);
    const VntTransientState_t* states = Row(transientStates, 0);
    float* phases = Row(peakPhases, 0);
    for (int j = 0; j < numPeaks; ++j)
    {
        const int k = list[j];
        if (k < first || k >= end || states[k] == kVntOnset || states[k] == kVntHeld)
            continue;
        phases[j] += SecondInputPhaseStep(k, phases[j]);
    }
}

// How far a peak at bin k with the given phase moves towards the second input's this hop.
float CPhaseVocoderV3::SecondInputPhaseStep(int k, float phase) const noexcept
{
    const float* second = Row(workFrames, 0);
    const float re = second[2 * k], im = second[2 * k + 1];
    if (re * re + im * im < kSilentBin)
        return 0.0f;
    const float target = std::atan2(im, re) + (k % 2 == 0 ? 0.0f : kPi);
    const float d = std::remainder(target - phase, kTwoPi);
    const float glide = std::abs(k - secondInputStartBin) < kSpliceReach ? kNearPhaseGlide : kPhaseGlide;
    return std::clamp(d, -glide, glide);
}

// Spreads the per-peak increments in row 0 of sinCosScratch, with their sines and cosines,
// onto the peaks' bins of peakIncrements, peakCos and peakSin.
void CPhaseVocoderV3::StorePeakIncrements() noexcept
{
    const int* list = Row(peakList, 0);
    float* increments = Row(sinCosScratch, 0);
    float* sines = Row(sinCosScratch, 1);
    float* cosines = Row(sinCosScratch, 2);
    vntfSinCos(sines, cosines, increments, numPeaks);
    float* peakInc = Row(peakIncrements, 0);
    float* peakC = Row(peakCos, 0);
    float* peakS = Row(peakSin, 0);
    for (int j = 0; j < numPeaks; ++j)
    {
        const int k = list[j];
        peakInc[k] = increments[j];
        peakC[k] = cosines[j];
        peakS[k] = sines[j];
    }
}

// Multiplier from the measured phase advance (over the input distance between this hop's frame
// and the last) to the synthesis advance (over their distance at the output). At the output
// this frame lies one synthesis hop after the last: the previous hop's, by which the
// accumulator moved when the last frame went out; hence `factor` lags the requested factor by
// one hop. In the input it lies the current analysis hop after the last. So the multiplier is
// Hs_old / Ha_new = factor x Ha_old / Ha_new, which is `factor` itself while the analysis hop
// stays. With `factor` alone, every partial's phase would jump at an analysis-hop change and
// the overlapping frames would cancel it there.
float CPhaseVocoderV3::AdvanceScale() const noexcept
{
    if (factorHop <= 0 || inputSpacing <= 0 || factorHop == inputSpacing)
        return factor;
    return factor * static_cast<float>(factorHop) / static_cast<float>(inputSpacing);
}

// Builds bins 1 .. numBins-1 of the synthesis spectrum of one channel; returns the number of
// bins marked for the second input.
//
// Four bins at a time where none of them needs a sine and cosine of its own (held bins, onset
// bins under a shift): those are turned by their peaks' increments, the same products and
// sums as the one-bin path, so the vector lanes give its bits. Blocks with such a bin, and
// the last bins, go one by one.
int CPhaseVocoderV3::BuildSynthesisSpectrum(int channel, bool markSecondInput, float shift) noexcept
{
    const int N = frameSize;
    const float* spectrum = Row(spectra, channel);
    const float* mag = Row(magnitudes, channel);
    float* held = Row(heldMagnitudes, channel);
    const float* analysis = Row(analysisPhases, channel);
    float* phases = Row(synthesisPhases, channel);
    float* frame = Row(synthesisFrame, 0);
    const int* targets = Row(binTargets, 0);
    const VntTransientState_t* states = Row(transientStates, 0);
    const VntTransientState_t* previous = Row(previousStates, 0);
    const float* increments = Row(peakIncrements, 0);
    const float* cosines = Row(peakCos, 0);
    const float* sines = Row(peakSin, 0);
    const float* centroids = Row(peakCentroids, 0);
    float* secondMask = Row(secondInputMask, 0);
    float* mainMaskRow = Row(mainMask, 0);

    // An onset off the frame centre meets a different window weight; restore it (bounded).
    const float* product = Row(productWindow, 0);
    const int at = std::clamp(N / 2 + transientOffset, 0, N - 1);
    const float centre = product[N / 2];
    const float weightGain = product[at] > 0.0f ? std::min(kMaxOnsetWindowGain, centre / product[at])
                                                : kMaxOnsetWindowGain;
    const float onsetScale = weightGain * onsetGain;
    const float slope = shift * kTwoPi / static_cast<float>(N);
    const bool onsetsShifted = shift != 0.0f;

    // Second-input marking and the held magnitude of a bin that was turned by its peak.
    auto finishTurned = [&](int i, int k) {
        if (previous[i] != kVntOnset)
            held[i] = mag[i];
        // transientStates is kept per peak bin; the post-onset test reads it at bin i itself,
        // which only a peak bin carries up to date.
        if (markSecondInput && i >= secondInputStartBin && previous[i] != kVntOnset &&
            centroids[k] < kSecondInputCentroid && states[i] != kVntPostOnset)
        {
            MarkSecondInputBin(i);
            return 1;
        }
        return 0;
    };
    auto oneBin = [&](int i) {
        const int k = targets[i];
        float phase = analysis[i] + increments[k];
        float* out = frame + 2 * i;
        const VntTransientState_t state = states[k];
        // cos and sin of one local value: one sincos call, the same bits as the two.
        if (state == kVntHeld)
        {
            phases[i] = phase;
            const float h = held[i];
            out[0] = h * std::cos(phase);
            out[1] = h * std::sin(phase);
            return 0;
        }
        if (state == kVntOnset && onsetsShifted)
        {
            phase += static_cast<float>(i) * slope;
            phases[i] = phase;
            const float m = mag[i];
            out[0] = m * std::cos(phase);
            out[1] = m * std::sin(phase);
        }
        else
        {
            phases[i] = phase;
            const float re = spectrum[2 * i];
            const float im = spectrum[2 * i + 1];
            const float c = cosines[k];
            const float s = sines[k];
            out[0] = re * c - im * s;
            out[1] = re * s + im * c;
        }
        if (state == kVntOnset)
        {
            out[0] *= onsetScale;
            out[1] *= onsetScale;
            return 0;
        }
        return finishTurned(i, k);
    };

    using vnt::I4;
    using vnt::V4;
    using vnt::Load4;
    using vnt::Store4;

    int counted = 0;
    int i = 1;
    {
        // The level's own blocks first (eight bins a step at AVX); the blocks of four below
        // take the rest.
        const vnt::SynthesisBlockArgs args{spectrum, mag, held, analysis, phases, frame, targets, states, previous,
                                           increments, cosines, sines, centroids, secondMask, mainMaskRow,
                                           numBins, secondInputStartBin, markSecondInput, onsetsShifted,
                                           slope, onsetScale};
        i = vntfVectorOps().vntfSynthesisBlocks(args, &counted);
    }
    for (; i + 4 <= numBins; i += 4)
    {
        const int k0 = targets[i], k1 = targets[i + 1], k2 = targets[i + 2], k3 = targets[i + 3];
        // Most blocks lie inside one peak's region: one load per peak array then.
        const bool onePeak = (k0 == k1) & (k1 == k2) & (k2 == k3);
        auto lanes = [&](const float* a) {
            return onePeak ? V4{} + a[k0] : V4{a[k0], a[k1], a[k2], a[k3]};
        };
        const I4 state = onePeak ? I4{} + static_cast<int>(states[k0]) : I4{states[k0], states[k1], states[k2], states[k3]};
        const I4 held4 = state == static_cast<int>(kVntHeld);
        const I4 onset4 = state == static_cast<int>(kVntOnset);
        const I4 ownPhase = onsetsShifted ? (held4 | onset4) : held4;
        if ((held4[0] & held4[1] & held4[2] & held4[3]) != 0)
        {
            // A held block (most held bins lie in one): the bins' own sines and cosines, the
            // rest four at a time.
            const V4 phase = Load4(analysis + i) + lanes(increments);
            Store4(phases + i, phase);
            V4 c, s;
            for (int j = 0; j < 4; ++j)
            {
                c[j] = std::cos(phase[j]);
                s[j] = std::sin(phase[j]);
            }
            const V4 h = Load4(held + i);
            const V4 outRe = h * c, outIm = h * s;
            Store4(frame + 2 * i, __builtin_shufflevector(outRe, outIm, 0, 4, 1, 5));
            Store4(frame + 2 * i + 4, __builtin_shufflevector(outRe, outIm, 2, 6, 3, 7));
            continue;
        }
        if ((ownPhase[0] | ownPhase[1] | ownPhase[2] | ownPhase[3]) != 0)
        {
            for (int j = 0; j < 4; ++j)
                counted += oneBin(i + j);
            continue;
        }
        Store4(phases + i, Load4(analysis + i) + lanes(increments));
        const V4 c = lanes(cosines);
        const V4 s = lanes(sines);
        const V4 lo = Load4(spectrum + 2 * i), hi = Load4(spectrum + 2 * i + 4);
        const V4 re = __builtin_shufflevector(lo, hi, 0, 2, 4, 6);
        const V4 im = __builtin_shufflevector(lo, hi, 1, 3, 5, 7);
        V4 outRe = re * c - im * s;
        V4 outIm = re * s + im * c;
        const int anyOnset = onset4[0] | onset4[1] | onset4[2] | onset4[3];
        if (anyOnset != 0)
        {
            // x * 1 is x: the other lanes keep their bits.
            const V4 scale = onset4 != 0 ? V4{onsetScale, onsetScale, onsetScale, onsetScale}
                                         : V4{1.0f, 1.0f, 1.0f, 1.0f};
            outRe *= scale;
            outIm *= scale;
        }
        Store4(frame + 2 * i, __builtin_shufflevector(outRe, outIm, 0, 4, 1, 5));
        Store4(frame + 2 * i + 4, __builtin_shufflevector(outRe, outIm, 2, 6, 3, 7));
        // Turned bins that follow no onset keep their magnitude for a later hold.
        I4 before;
        std::memcpy(&before, previous + i, sizeof(before));
        const I4 keep = (onset4 == 0) & (before != static_cast<int>(kVntOnset));
        Store4(held + i, keep != 0 ? Load4(mag + i) : Load4(held + i));
        if (markSecondInput)
        {
            // The marked bins' slots: 1 in the second input's mask, 0 in the main one.
            const V4 centroid = lanes(centroids);
            I4 own;
            std::memcpy(&own, states + i, sizeof(own));
            const V4 limit = {kSecondInputCentroid, kSecondInputCentroid, kSecondInputCentroid,
                              kSecondInputCentroid};
            const I4 mark = keep & (I4{0, 1, 2, 3} + i >= secondInputStartBin) & (centroid < limit) &
                            (own != static_cast<int>(kVntPostOnset));
            if ((mark[0] | mark[1] | mark[2] | mark[3]) != 0)
            {
                const I4 markLo = __builtin_shufflevector(mark, mark, 0, 0, 1, 1);
                const I4 markHi = __builtin_shufflevector(mark, mark, 2, 2, 3, 3);
                const V4 ones = {1.0f, 1.0f, 1.0f, 1.0f}, zeros = {0.0f, 0.0f, 0.0f, 0.0f};
                float* second = secondMask + 2 * i;
                float* main = mainMaskRow + 2 * i;
                Store4(second, markLo != 0 ? ones : Load4(second));
                Store4(second + 4, markHi != 0 ? ones : Load4(second + 4));
                Store4(main, markLo != 0 ? zeros : Load4(main));
                Store4(main + 4, markHi != 0 ? zeros : Load4(main + 4));
                counted -= mark[0] + mark[1] + mark[2] + mark[3]; // true lanes are -1
            }
        }
    }
    for (; i < numBins; ++i)
        counted += oneBin(i);
    return counted;
}

// Channels other than 0 read their analysis phase only where BuildSynthesisSpectrum makes a
// bin from magnitude and phase (held bins, onset bins under a shift) and at DC and Nyquist;
// every other bin turns its spectrum by the peak's increment. Those phases alone, computed
// by the same vector operation as the full row (it works bin by bin), into analysisPhases.
void CPhaseVocoderV3::MeasureUsedPhases(int channel, float shift) noexcept
{
    const int half = fftSize / 2;
    const float* spectrum = Row(spectra, channel);
    const int* targets = Row(binTargets, 0);
    const VntTransientState_t* states = Row(transientStates, 0);
    int* bins = Row(phaseBins, 0);
    float* packed = Row(phaseScratch, 0);
    float* phases = Row(phaseScratch, 1);
    const int count = vntfVectorOps().vntfOwnPhaseBins(targets, states, spectrum, numBins, shift != 0.0f, bins, packed);
    float* analysis = Row(analysisPhases, channel);
    if (count > 0)
    {
        packed[0] = packed[1] = 0.0f;
        vntfPhase(phases, packed, count + 1);
        for (int j = 0; j < count; ++j)
            analysis[bins[j]] = phases[j + 1];
    }
    analysis[0] = spectrum[0] >= 0.0f ? 0.0f : kPi;
    analysis[half] = spectrum[1] >= 0.0f ? 0.0f : kPi;
}

void CPhaseVocoderV3::MarkSecondInputBins(int first, int end) noexcept
{
    if (first >= end)
        return;
    const auto floats = static_cast<size_t>(2 * (end - first));
    std::fill_n(Row(secondInputMask, 0) + 2 * first, floats, 1.0f);
    std::fill_n(Row(mainMask, 0) + 2 * first, floats, 0.0f);
}

// A partial whose main lobe straddles the start bin would come in part from each path, whose
// phases for it are unrelated: the parts cancel as often as they add. Near the start bin every
// bin goes with its peak instead: a peak from the start bin up takes its whole region from the
// second input when it was marked itself (the splitter's high band holds the partial fully a
// few bins below the start bin), a peak below it keeps its whole region. And a stationary
// region goes over gradually, over about a frame's worth of hops: the vocoder's frames from
// before the change fade out over that long at the output, while the second input's would
// come in at once. Held and onset regions, whose phases are not drawn together (and where a
// partly crossed-over mix of unrelated sounds would lose level), go over at once.
// Returns the change in the number of marked bins (counting half-way bins as marked).
int CPhaseVocoderV3::KeepRegionsWhole(int first, int end) noexcept
{
    const int S = secondInputStartBin;
    if (spliceStartBin != S)
    {
        // A new start bin (or the first hop): the bins start where the plain marks put them.
        spliceStartBin = S;
        const float* marks = Row(secondInputMask, 0);
        for (int i = 0; i < 2 * kSpliceReach; ++i)
        {
            const int bin = S - kSpliceReach + i;
            spliceShare[i] = bin >= first && bin < end && marks[2 * bin] == 1.0f ? 1.0f : 0.0f;
        }
    }
    const float step = std::min(1.0f, static_cast<float>(synthesisHopSize) / static_cast<float>(frameSize));
    const int* targets = Row(binTargets, 0);
    float* second = Row(secondInputMask, 0);
    float* main = Row(mainMask, 0);
    // The peaks' own marks first: a peak inside the span gets its share below.
    bool want[2 * kSpliceReach];
    for (int i = first; i < end; ++i)
    {
        const int k = targets[i];
        want[i - first] = k >= S && second[2 * k] == 1.0f;
    }
    const VntTransientState_t* states = Row(transientStates, 0);
    int change = 0;
    for (int i = first; i < end; ++i)
    {
        float& share = spliceShare[i - (S - kSpliceReach)];
        const VntTransientState_t state = states[targets[i]];
        if (state == kVntOnset || state == kVntHeld)
            share = want[i - first] ? 1.0f : 0.0f; // not drawn to the second input's phase
        else
            share = want[i - first] ? std::min(1.0f, share + step) : std::max(0.0f, share - step);
        const bool wasMarked = second[2 * i] == 1.0f;
        second[2 * i] = second[2 * i + 1] = share;
        main[2 * i] = main[2 * i + 1] = 1.0f - share;
        change += (share > 0.0f ? 1 : 0) - (wasMarked ? 1 : 0);
    }
    return change;
}

void CPhaseVocoderV3::MarkSecondInputBin(int bin) noexcept
{
    float* second = Row(secondInputMask, 0);
    float* main = Row(mainMask, 0);
    second[2 * bin] = second[2 * bin + 1] = 1.0f;
    main[2 * bin] = main[2 * bin + 1] = 0.0f;
}
