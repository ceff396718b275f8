#pragma once
// CPhaseVocoderV3mobile: the light-weight multichannel phase vocoder of the mobile core.
//
// Same schedule as CPhaseVocoderV3 (five steps per channel and hop, decisions on channel 0
// for all channels, identity peak locking, phase reset at onsets) and the same analysis,
// phase tracking, peak picking and peak phase advance, which it shares with that class. It
// saves work: no time-reassignment transform, an onset test on spectral flux alone (peaks are
// only stationary or onset), no held magnitudes, no second input, no sync point, and a
// precomputed overlap-add gain per hop size instead of a running window sum.
//
// Units: samples. Latency: N - Ha samples of input before the matching output sample at a
// factor of 1 (N = frame size, Ha = analysis hop). Spectra are packed real, scaled by 1/N.
//
// Thread-safety: none; one thread at a time. Init allocates; every other call works on memory
// that Init created and allocates nothing.

#include "vocoder/PhaseVocoderV3.h"

struct CPhaseVocoderV3mobileInspector; // white-box access for the unit tests

class CPhaseVocoderV3mobile : protected CPhaseVocoderV3
{
public:
    CPhaseVocoderV3mobile() = default;
    ~CPhaseVocoderV3mobile() override = default;

    // Set-up thread; allocates (std::bad_alloc on failure). frameSize must be a power of two
    // of at least 16 and channels at least 1, else kVntInvalidArgument. Every buffer starts
    // zeroed; the windows are built by the first SetHopSizes.
    [[nodiscard]] int Init(int frameSize, int analysisHop, int synthesisHop, float factor,
                           int channels);
    // No allocation: zeroes the streaming state; windows, gain and tables stay. The factor
    // stays too; the next SetHopSizes always applies (the hops are cleared).
    void Reset() noexcept;
    // Hop change: windows, expected phase advance and the overlap-add gain for the new hops.
    // Nothing happens when both hops are unchanged. Hops are clamped to 1..frameSize.
    void SetHopSizes(int frameSize, int analysisHop, int synthesisHop, float factor) noexcept;
    // Audio thread. step >= 0: kind step % 5 on channel step / 5. step -1-c: input-only step
    // of channel c. step < -511: empty step. `in` holds Ha samples per channel (kind 0), `out`
    // receives Hs samples per channel (kind 4). Returns the output hop size.
    int ProcessStep(float** in, float** out, int step) noexcept;

    using CPhaseVocoderV3::SetActiveChannels;
    using CPhaseVocoderV3::GetActiveChannels;
    using CPhaseVocoderV3::GetNumOfSteps;
    using CPhaseVocoderV3::SetFreezeMode;
    using CPhaseVocoderV3::SetNumBins;
    using CPhaseVocoderV3::GetAnalysisHopSize;
    using CPhaseVocoderV3::GetSynthesisHopSize;

private:
    friend struct CPhaseVocoderV3mobileInspector;

    void CreateBuffers();
    void RunStep(float** in, float** out, int kind, int channel) noexcept;

    // Hop change (CPhaseVocoderV3mobileWindows.cpp)
    bool KeepsAnalysisWindow(float newFactor) const noexcept;
    void BuildWindows(float newFactor) noexcept;
    void ComputePendingWeight(int hop, float* weight) const noexcept;
    void RescalePending(int hop, const float* oldWeight) noexcept;
    void ComputeOutputGain(int synthesisHop) noexcept;

    // Step 2: the peak rules that differ (CPhaseVocoderV3mobilePeaks.cpp)
    void AnalyseReassignment() noexcept override {}
    int CollectCandidates() noexcept override;
    int AcceptHighBandPeaks(const int* cand, int numCandidates, int pos, int* accepted,
                            int numAccepted) noexcept override;
    void LockBinsToPeaks() noexcept override;

    // Step 3 (CPhaseVocoderV3mobilePhases.cpp)
    void DetectTransients() noexcept;
    void MeasureRegionFlux() noexcept;
    void PropagatePhases(int channel) noexcept;
    void FollowReferenceIncrements() noexcept;
    void RotateBins(int channel) noexcept;

    // Step 4
    void Synthesise(int channel, float* out) noexcept;

    CTBuffer<float> referenceAnalysisPhases;
    CTBuffer<float> referenceSynthesisPhases;
    CTBuffer<float> outputGain;
    bool windowsBuilt = false; // nothing to keep before the first window exists
};
