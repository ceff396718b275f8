#pragma once
// CPhaseVocoderV3: multichannel phase vocoder with identity peak locking, transient handling
// (onset phase reset, held magnitudes before an onset) and an optional second input spliced
// into the upper bins.
//
// Reads Ha (analysis hop) new samples per channel per hop and writes Hs (synthesis hop)
// samples, so that the output is the input stretched by Hs/Ha. Peaks, transient states and
// phase increments are decided on channel 0 and applied to every channel, so channels stay
// phase-coherent. One hop is cut into five steps per channel (GetNumOfSteps), run one at a
// time through ProcessStep so that a caller can spread the load.
//
// Units: samples. Latency: N - Ha samples of input before the matching output sample at a
// factor of 1 (N = frame size). Spectra are in the packed real format, scaled by 1/N.
//
// Thread-safety: none; one thread at a time. Init allocates; every other call works on memory
// that Init created and allocates nothing.

#include "buffers/CTBuffer.h"
#include "vocoder/CFFT.h"
#include "vocoder/CScopedPtr.h"
#include "vocoder/VntTransientState.h"

struct CPhaseVocoderV3Inspector; // white-box access for the unit tests

class CPhaseVocoderV3
{
public:
    // Set-up thread; allocates. Create and Init in one call: 0, kVntInvalidArgument or
    // kVntOutOfMemory, with *out null on failure.
    [[nodiscard]] static int CreateInstance(CPhaseVocoderV3** out, int frameSize, int analysisHop,
                                            int synthesisHop, float factor, int channels);
    // Deletes *p (null is fine) and clears the pointer.
    static void DestroyInstance(CPhaseVocoderV3** p) noexcept;

    // Any thread; no allocation. Installs the vector table.
    CPhaseVocoderV3();
    virtual ~CPhaseVocoderV3() = default;
    CPhaseVocoderV3(const CPhaseVocoderV3&) = delete;
    CPhaseVocoderV3& operator=(const CPhaseVocoderV3&) = delete;

    // Set-up thread; allocates (std::bad_alloc on failure). frameSize must be a power of two
    // of at least 16 and channels at least 1, else kVntInvalidArgument. Every buffer starts
    // zeroed. Running it again rebuilds everything.
    [[nodiscard]] int Init(int frameSize, int analysisHop, int synthesisHop, float factor,
                           int channels);
    // No allocation: zeroes the streaming state; the next SetHopSizes rebuilds the windows.
    void Reset() noexcept;
    // Hop change; rebuilds windows and tables only when the hops differ. Returns the requested
    // factor. Hops are clamped to 0..frameSize.
    float SetHopSizes(int frameSize, int analysisHop, int synthesisHop, float factor) noexcept;

    int GetNumOfSteps() const noexcept { return kStepsPerChannel; }
    // Audio thread. step >= 0: kind step % 5 on channel step / 5. step -1-c: input-only step
    // of channel c. step < -511: empty step. `in` holds Ha samples per channel (kind 0),
    // `secondIn` (may be null) Hs samples per channel (kind 1), `out` receives Hs samples per
    // channel (kind 4). Returns the output hop size.
    int ProcessStep(float** in, float** secondIn, float** out, int step) noexcept;

    // Runs the first `channels` of the channels Init made (clamped to 1 .. those) from now on:
    // steps for the others do nothing, and channel 0 still decides for all. For a stream at
    // its start (after Init or Reset); the others keep what they hold until the next Reset.
    void SetActiveChannels(int channels) noexcept;
    int GetActiveChannels() const noexcept { return activeChannels; }

    void SetFreezeMode(bool freeze) noexcept;
    void EnableSecondInput(bool enable) noexcept { secondInputEnabled = enable; }
    bool IsSecondInputEnabled() const noexcept { return secondInputEnabled; }
    void SetNumBins(int bins) noexcept;
    void SetSecondInputStartBin(int bin) noexcept { secondInputStartBin = bin; }
    void SetSyncPosition(int position, bool enabled) noexcept;
    bool IsSyncPositionReached() const noexcept { return syncPosition <= syncOffset; }
    // Bins of the last hop's output that came from the second input (0 without one, or in
    // pass-through, where it is left out).
    int GetSecondInputBins() const noexcept { return secondInputBins; }
    int GetAnalysisHopSize() const noexcept { return analysisHopSize; }
    int GetSynthesisHopSize() const noexcept { return synthesisHopSize; }
    // Input samples by which the envelope of a stationary partial comes out after the time its
    // frame centres stand for, at the current hops (see PhaseVocoderV3Windows.cpp).
    double GetStationaryLag() const noexcept;

protected: // the light-weight vocoder derives from this one and shares its stages
    friend struct CPhaseVocoderV3Inspector;

    static constexpr int kStepsPerChannel = 5;
    static constexpr int kHistoryRows = 32;
    static constexpr int kEmptyStepKind = -512;
    static constexpr int kAfterInputOnly = 512;
    // The input frames and the overlap-add accumulators slide (CTBuffer::Slide) through this
    // many frames of room, so that a hop moves their start and only every few hops their content.
    static constexpr int kSlideFrames = 2;

    template <class T>
    static T* Row(CTBuffer<T>& buffer, int row) noexcept;
    template <class T>
    static const T* Row(const CTBuffer<T>& buffer, int row) noexcept;
    void SlideLeft(CTBuffer<float>& rows, int channel, int by) noexcept;

    void CreateBuffers();
    int CreateTransform(int frameSize_, int channels);

    // Step stages (PhaseVocoderV3.cpp)
    bool BeginStep(float** in, int step, int& kind, int& channel) noexcept;
    void RunStep(float** in, float** secondIn, float** out, int kind, int channel) noexcept;
    void ShiftInput(int channel, const float* in) noexcept;
    void Analyse(int channel) noexcept;
    virtual void AnalyseReassignment() noexcept;
    void MeasureMagnitudesAndPhases(int channel) noexcept;
    void MeasureMagnitudes(int channel) noexcept;
    void TrackPhaseAdvance() noexcept;
    void AnalyseSecondInput(int channel, const float* secondIn) noexcept;
    void Synthesise(int channel, float* out, bool useSecondInput) noexcept;
    void UpdateNormalisation() noexcept;
    void SynthesiseSecondInput(int channel) noexcept;
    void MoveSecondInputFrame(int channel, int hop) noexcept;
    float* HistoryRow(int age) noexcept;

    // Hop change and windows (PhaseVocoderV3Windows.cpp)
    void BuildTables() noexcept;
    void BuildAnalysisWindow(int analysisHop, float newFactor) noexcept;
    void FillPowerWindow(float* window, int exponent) const noexcept;
    void BuildSynthesisWindow(float newFactor) noexcept;
    void BuildSecondInputHalf(int hop, bool upperHalf) noexcept;
    void UpdateOnsetGain(int synthesisHop) noexcept;
    int ComputeSyncOffset(int position, int analysisHop) const noexcept;

    // Step 2 (PhaseVocoderV3Peaks.cpp)
    int PickPeaks() noexcept;
    void FindFrequencyBins() noexcept;
    virtual int CollectCandidates() noexcept;
    int AcceptPeaks(int numCandidates) noexcept;
    int AcceptLowBandPeaks(const int* cand, int numCandidates, int* accepted) noexcept;
    int AcceptMidBandPeaks(const int* cand, int numCandidates, int& pos, int* accepted,
                           int numAccepted) noexcept;
    virtual int AcceptHighBandPeaks(const int* cand, int numCandidates, int pos, int* accepted,
                                    int numAccepted) noexcept;
    int AcceptLocalMaxima(const int* cand, int numCandidates, int pos, int* accepted,
                          int numAccepted, const VntTransientState_t* previous) noexcept;
    virtual void LockBinsToPeaks() noexcept;
    void LockBinsWithin(int restartBack) noexcept;

    // Step 3, transients (PhaseVocoderV3Transients.cpp)
    struct TransientSums;
    void DetectTransients() noexcept;
    void MeasureLowBand(TransientSums& sums) noexcept;
    void MeasureRegions(TransientSums& sums) noexcept;
    void ClassifyPeaks(TransientSums& sums) noexcept;
    void LocateOnset(bool onsetOccurred) noexcept;
    bool ApplySyncPoint() noexcept;
    void ApplyGlobalDecisions(const TransientSums& sums) noexcept;
    void ChangeStates(VntTransientState_t from, VntTransientState_t to) noexcept;

    // Step 3, phases (PhaseVocoderV3Phases.cpp)
    void PropagatePhases(int channel, bool markSecondInput) noexcept;
    void ComputePeakIncrements(bool toAnalysisPhases = false, bool followSecondInput = false) noexcept;
    float AdvanceScale() const noexcept;
    void StorePeakIncrements() noexcept;
    int BuildSynthesisSpectrum(int channel, bool markSecondInput, float linearPhase) noexcept;
    void MeasureUsedPhases(int channel, float shift) noexcept;
    void MarkSecondInputBin(int bin) noexcept;
    void MarkSecondInputBins(int first, int end) noexcept; // bins first ... end-1
    int KeepRegionsWhole(int first, int end) noexcept;
    void FollowSecondInputPhases() noexcept;
    void KeepLostPartials() noexcept;
    void RenewLostPeak(int k) noexcept;
    float SecondInputPhaseStep(int k, float phase) const noexcept;

    CTBuffer<float> inputFrames;
    CTBuffer<float> spectra;
    CTBuffer<float> secondInputFrames;
    CTBuffer<float> outputAccumulators;
    CTBuffer<float> analysisPhases;
    CTBuffer<float> synthesisPhases;
    CTBuffer<float> heldMagnitudes;
    CTBuffer<float> secondOutputAccumulators;
    CTBuffer<float> magnitudes;
    CTBuffer<float> magnitudeHistory;
    CTBuffer<float> synthesisFrame;
    CTBuffer<VntTransientState_t> transientStates;
    CTBuffer<VntTransientState_t> previousStates;
    CTBuffer<float> currentPhase;
    CTBuffer<float> regionFlux;
    CTBuffer<float> peakCentroids;
    CTBuffer<float> peakIncrements;
    CTBuffer<float> peakCos;
    CTBuffer<float> peakSin;
    CTBuffer<float> phaseAdvance;
    CTBuffer<float> reassignment;
    CTBuffer<float> regionEnergy;
    CTBuffer<float> regionTerms; // per bin: flux term, energy, old energy, minus reassignment
    CTBuffer<float> workFrames;
    CTBuffer<float> expectedAdvance;
    CTBuffer<float> analysisWindow;
    CTBuffer<float> synthesisWindow;
    CTBuffer<float> productWindow;
    CTBuffer<float> normalisation;
    CTBuffer<float> sinCosScratch;
    CTBuffer<float> cosineTable;
    CTBuffer<float> peakPhases;
    CTBuffer<float> secondInputWindow;
    CTBuffer<float> secondInputMask;
    CTBuffer<float> mainMask;
    CTBuffer<float> timeRamp;
    CTBuffer<int> peakList;
    CTBuffer<int> binTargets;
    CTBuffer<int> peakScratch;
    CTBuffer<int> lockTable; // first stopping list position per frequency bin
    // Entries written at once from the start of each run of lockTable; its slack past the
    // last frequency bin.
    static constexpr int kLockRunBlock = 16;
    CTBuffer<int> phaseBins;      // bins whose analysis phase a channel > 0 uses this hop
    CTBuffer<float> phaseScratch; // those bins' packed values, then their phases
    CTBuffer<int> secondFrameExtent;
    CScopedPtr<CFFT> fft;

    int frameSize = 0;
    int halfFrameSize = 0;
    int outputHopSize = 0;
    int analysisHopSize = 0;
    int synthesisHopSize = 0;
    int numChannels = 0;    // made for: sizes the rows
    int activeChannels = 0; // run: the steps, the last channel's hand-over
    int numBins = 0;
    int secondInputStartBin = 0;
    int fftSize = 0;
    int hopCount = 0;
    int numPeaks = 0;
    int stepKind = 0;
    int previousStepKind = 0;
    int windowSumCountdown = 0;
    float factor = 0.0f;
    float requestedFactor = 0.0f;
    float onsetGain = 1.0f;
    int syncPosition = 0;
    int syncOffset = 0;
    int transientOffset = 0;
    // The second work row stands for silence (its contents are stale) until channel 0's next
    // reassignment pass fills it.
    bool keptFrameSilent = false;
    bool freezeMode = false;
    bool secondInputEnabled = false;
    bool passThrough = true;
    bool syncEnabled = true;
    int historyNewest = 0; // row of magnitudeHistory that holds the newest hop
    // Frame positions outside which the second input's window is zero; secondFrameExtent
    // holds per channel (row 0 from, row 1 to) those outside which its frame is. Products and
    // sums outside both need no pass.
    int secondWindowLow = 0, secondWindowHigh = 0;
    // Span of the third work row that the last second-input frame wrote; the row is zero
    // outside it.
    int secondWrittenLow = 0, secondWrittenHigh = 0;
    int inputSpacing = 0;  // samples channel 0's frame moved by in its last input step
    int factorHop = 0;     // analysis hop that `factor` was set for
    // The factor came back to exactly 1 from another, or a freeze ended at 1: once the factor
    // is in effect, the phases are put back on the analysis phases and pass-through resumes.
    bool unityReturnPending = false;
    int secondInputBins = 0;
    // Near the second input's start bin: how far each bin has gone over to the second input
    // (0 .. 1), bins start - kSpliceReach ... start + kSpliceReach - 1, for that start bin.
    static constexpr int kSpliceReach = 8;
    float spliceShare[2 * kSpliceReach] = {};
    int spliceStartBin = -1;
    // Per bin from the zone's first bin (kFollowReach below the start bin, that zone's first
    // bin in lostZoneStart): the near peak it was locked to last hop, or -1.
    static constexpr int kLostZone = 40;
    int lastNearPeak[kLostZone] = {};
    int lostZoneStart = -1;
};

template <class T>
T* CPhaseVocoderV3::Row(CTBuffer<T>& buffer, int row) noexcept
{
    return buffer.data[row];
}

template <class T>
const T* CPhaseVocoderV3::Row(const CTBuffer<T>& buffer, int row) noexcept
{
    return buffer.data[row];
}
