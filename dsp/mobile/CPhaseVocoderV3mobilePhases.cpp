// Step 3 of CPhaseVocoderV3mobile: the flux-only onset test on channel 0 and the phase
// propagation of every channel (identity peak locking, phase reset at onsets).
#include <algorithm>
#include <cmath>
#include <cstring>

#include "mobile/CPhaseVocoderV3mobile.h"
#include "vector/VectorOps.h"

namespace
{
constexpr float kTiny = 1e-24f;
constexpr float kFluxFloor = 1e-14f;
constexpr float kOnsetFlux = 1.0f;
// Above this many hops per frame the onset test compares with the spectrum two hops back.
constexpr int kShortHopRatio = 11;
} // namespace

// A peak whose region's spectral flux exceeds the older spectrum's energy is an onset. The
// first hop may start from the analysis phases; over the next hops the frames still fill
// with the stream's start, whose rising level would read as onsets, so the test waits until
// the frames have moved on by N/8.
void CPhaseVocoderV3mobile::DetectTransients() noexcept
{
    const int hop = std::max(analysisHopSize, 1);
    MeasureRegionFlux();
    const int* list = Row(peakList, 0);
    const float* flux = Row(regionFlux, 0);
    VntTransientState_t* states = Row(transientStates, 0);
    states[0] = kVntStationary;
    const int settleHops = (frameSize / 8) / hop;
    const bool mayOnset = hopCount < 2 || hopCount > settleHops;
    for (int j = 0; j < numPeaks; ++j)
        states[list[j]] = (flux[j] > kOnsetFlux && mayOnset) ? kVntOnset : kVntStationary;
}

// regionFlux[j] = sum of squared magnitude rises and falls over the bins locked to peak j,
// relative to the energy of the same bins some hops back. Regions are walked upward from bin 0.
void CPhaseVocoderV3mobile::MeasureRegionFlux() noexcept
{
    const int half = fftSize / 2;
    const int hopsPerFrame = frameSize / std::max(analysisHopSize, 1);
    const int age = hopsPerFrame > kShortHopRatio ? 2 : std::min(hopsPerFrame / 4, kHistoryRows - 1);
    const float* old = HistoryRow(age);
    const float* mag = Row(magnitudes, 0);
    const int* list = Row(peakList, 0);
    const int* targets = Row(binTargets, 0);
    float* regionFlux_ = Row(regionFlux, 0);

    int bin = 0;
    for (int j = 0; j < numPeaks; ++j)
    {
        const int k = list[j];
        float flux = 0.0f;
        float oldEnergy = kTiny;
        for (; bin < half && targets[bin] <= k; ++bin)
        {
            const float diff = mag[bin] - old[bin];
            if (diff * diff > kFluxFloor)
                flux += diff * diff;
            oldEnergy += old[bin] * old[bin];
        }
        regionFlux_[j] = flux / oldEnergy; // 0 when no bin was left
    }
}

void CPhaseVocoderV3mobile::PropagatePhases(int channel) noexcept
{
    if (channel == 0 && numPeaks != 0 && previousStepKind < stepKind)
        DetectTransients();

    const int half = fftSize / 2;
    float* frame = Row(synthesisFrame, 0);
    vntfSetZero(frame, fftSize);
    if (numPeaks != 0)
    {
        // Channel 0 decides every peak's increment; the others follow its phases, so that
        // the channels stay phase-coherent.
        if (channel == 0)
            ComputePeakIncrements();
        else
            FollowReferenceIncrements();
        float* phases = Row(synthesisPhases, channel);
        std::memcpy(phases, Row(analysisPhases, channel), sizeof(float) * static_cast<size_t>(half + 1));
        RotateBins(channel);
        const float* mag = Row(magnitudes, channel);
        frame[0] = std::cos(phases[0]) * 2.0f * mag[0];
        frame[1] = std::cos(phases[half]) * 2.0f * mag[half];
        if (channel == 0)
        {
            std::memcpy(Row(referenceAnalysisPhases, 0), Row(analysisPhases, 0),
                        sizeof(float) * static_cast<size_t>(half + 1));
            std::memcpy(Row(referenceSynthesisPhases, 0), phases, sizeof(float) * static_cast<size_t>(half + 1));
        }
    }
    factor = requestedFactor;
    factorHop = analysisHopSize;
}

// Each peak's increment from channel 0's analysis and synthesis phases of this hop.
void CPhaseVocoderV3mobile::FollowReferenceIncrements() noexcept
{
    const int* list = Row(peakList, 0);
    const float* analysis = Row(referenceAnalysisPhases, 0);
    const float* synthesis = Row(referenceSynthesisPhases, 0);
    float* increments = Row(sinCosScratch, 0);
    for (int j = 0; j < numPeaks; ++j)
        increments[j] = synthesis[list[j]] - analysis[list[j]];
    StorePeakIncrements();
}

// Bins 1 .. numBins-1: every bin turns with its peak's increment (identity phase locking).
void CPhaseVocoderV3mobile::RotateBins(int channel) noexcept
{
    const float* spectrum = Row(spectra, channel);
    float* phases = Row(synthesisPhases, channel);
    float* frame = Row(synthesisFrame, 0);
    const int* targets = Row(binTargets, 0);
    const float* increments = Row(peakIncrements, 0);
    const float* cosines = Row(peakCos, 0);
    const float* sines = Row(peakSin, 0);
    for (int i = 1; i < numBins; ++i)
    {
        const int k = targets[i];
        phases[i] += increments[k];
        const float re = spectrum[2 * i];
        const float im = spectrum[2 * i + 1];
        frame[2 * i] = re * cosines[k] - im * sines[k];
        frame[2 * i + 1] = re * sines[k] + im * cosines[k];
    }
}
