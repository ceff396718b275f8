#pragma once
// Base of the engine cores: the state every core shares and the operations that are the same
// for all of them.
//
// A core works in cycles: one input block in (inputBlockSize frames, possibly none for later
// stages of a cascade), a number of steps, one output block out (outputBlockSize frames before
// the output resampler). Factors above maxStageFactor are split into a cascade of stages that
// each stretch by internalStretchFactor. Positions are in input frames and kept as doubles.
//
// The FFT size follows the sample rate: 2048 below 32 kHz, doubling per octave up to 32768 at
// 256 kHz and above; the hop after construction and reset is FFT size / 8.
//
// Cores are wrapped by CTessalineV3Direct and never used on their own. Init allocates (an
// allocation failure throws std::bad_alloc); everything else is real-time safe. One thread at
// a time.

#include <cstdint>

class CTessalineCoreBase
{
public:
    CTessalineCoreBase(int channels, float sampleRate, float minFactor) noexcept;
    virtual ~CTessalineCoreBase() = default;

    CTessalineCoreBase(const CTessalineCoreBase&) = delete;
    CTessalineCoreBase& operator=(const CTessalineCoreBase&) = delete;

    // Applies the size table, then InitAlgorithm. Allocates.
    virtual int Init();
    virtual int InitAlgorithm() = 0;
    virtual int ResetAlgorithm(int startPosition) noexcept = 0;
    // Runs one step of the cycle; returns the output frames (non-zero only at a cycle's end).
    virtual int ProcessStep(float** in, float** in2, float** out, int step) noexcept = 0;
    virtual int ProcessStep(float** in, float** out, int step) noexcept = 0;
    virtual int ResampleOutput(float** in, int frames, float** out, float factor) noexcept = 0;
    // Consumes one input block without analysing it (start of a stream).
    virtual void PreAnalyse(float** in) noexcept = 0;
    // frames = 0: the steps of the current cycle; otherwise the steps until more than
    // `frames` output frames have been produced.
    virtual int GetNumOfProcessSteps(int frames) noexcept = 0;
    virtual int GetCurrentStep() noexcept = 0;
    virtual int SetStretchPitchFactor(float* stretch, float* pitch, bool adjustPitch,
                                      bool smooth) noexcept = 0;
    virtual void SetIndependentChannels(int independent) noexcept;
    virtual void SetCutOffFrequency(float hz, bool temporary) noexcept = 0;
    virtual int SetFreeze(bool freeze, bool keepAnalysing) noexcept = 0;
    virtual int Reset() noexcept;
    virtual int64_t GetInputPosition() noexcept;
    virtual int64_t GetCorrectedInputPosition() noexcept;
    virtual void SetInputPosition(int64_t position) noexcept;
    virtual int SetFormantFactor(float factor) noexcept = 0;
    virtual float GetFormantFactor() noexcept = 0;
    virtual int SetEnvelopeOrder(int order) noexcept = 0;
    virtual int GetEnvelopeOrder() noexcept = 0;
    virtual void SetHopSizeFactor(float factor) noexcept = 0;
    virtual int GetInitialFramesNeeded() noexcept = 0;
    virtual int GetAnalysisHopSize() noexcept { return analysisHopSize; }
    virtual int GetSynthesisHopSize() noexcept { return synthesisHopSize; }
    virtual int GetInputBlockSize() noexcept { return inputBlockSize; }
    virtual int GetMaxInputBlockSize() noexcept { return inputBlockSize; }
    virtual int GetOutputBlockSize() noexcept { return outputBlockSize; }
    virtual float GetSampleRate() noexcept { return sampleRate; }
    virtual int GetFFTSize() noexcept { return fftSize; }
    virtual float GetInternalStretchFactor() noexcept { return internalStretchFactor; }
    virtual float GetPitchFactor() noexcept { return pitchFactor; }
    virtual float GetCurrentStretchFactor() noexcept { return currentStretchFactor; }
    virtual float GetInversePitchFactor() noexcept { return inversePitchFactor; }
    virtual int GetCurrentStage() noexcept { return currentStage; }
    virtual int GetNumOfStages() noexcept { return numStages; }
    virtual bool IsFreezeAnalysing() noexcept { return freezeAnalysing; }
    virtual bool IsFrozen() noexcept { return frozen; }
    virtual int GetLatency() noexcept = 0;
    // The most input frames a cycle can need at the minimum factor. No side effects.
    virtual int GetMaxFramesNeeded() noexcept = 0;
    // Quantises *factor to whole hop sizes, sets the hops; returns the synthesis hop.
    virtual int SetHopSizes(float* factor) noexcept = 0;
    virtual void SetBypassResampler(bool bypass) noexcept;
    virtual int GetNumOfStepsCascadeStage(int stage) noexcept = 0;
    virtual int GetNumOfStepsFirstStage() noexcept = 0;
    virtual int GetMinHopSize() noexcept { return fftSize / 64; }
    virtual bool IsInputNeeded(int stepOffset) noexcept;
    virtual float GetMinFactor() noexcept { return minFactor; }
    virtual int SetSyncPosition(int position, bool flag) noexcept;
    virtual bool IsSyncPositionReached() noexcept { return true; }
    virtual float GetMaxStageFactor() noexcept { return maxStageFactor; }
    // Stages of the cascade for a total factor: 1 up to maxStageFactor, else the smallest
    // n >= 2 with factor / n at most 4 and not a whole number.
    virtual int GetNumOfStagesForFactor(float factor) noexcept;
    // Runs the first `channels` of the channels the core was made for (clamped to 1 .. those);
    // every channel loop and every mix across channels then takes only those, so the core
    // behaves as one made for that many. Derived cores pass it on to their parts and recount
    // their steps. For a stream at its start (after Init or Reset, before any input): the
    // channels left out keep what they hold, and only a Reset clears them again. No allocation.
    virtual void SetActiveChannels(int channels) noexcept;
    // Two channels: mid/side-like matrix; more: running sums from the last channel down
    // (the active channels).
    virtual void MixChannels(float** channels, int frames) noexcept;
    // Exact inverse of MixChannels over synthesisHopSize frames.
    virtual void UnmixChannels(float** channels) noexcept;
    // Resampling factor that works a position error (frames) off over a few hops:
    // pitch x r, r within 0.5..2 (at most 1.8 by construction for positive errors).
    virtual float GetPositionCorrectionFactor(double positionError) noexcept;

    // Read-only views for owners and tests.
    int GetNumChannels() const noexcept { return numChannels; }
    int GetActiveChannels() const noexcept { return activeChannels; }
    int GetStepsPerCycle() const noexcept { return stepsPerCycle; }
    float GetMaxPositionError() const noexcept { return maxPositionError; }
    bool IsBypassingResampler() const noexcept { return bypassResampler; }

protected:
    // FFT size and hops by sample rate.
    void ApplySizeTable() noexcept;

    float internalStretchFactor = 1.0f;
    float pitchFactor = 1.0f;
    float currentStretchFactor = 1.0f;
    float inversePitchFactor = 1.0f;
    float minFactor;
    float sampleRate;
    float inverseInternalStretchFactor = 1.0f;
    float maxStageFactor = 6.0f;
    float cutOffFrequency = 0.0f;
    float maxPositionError = 0.0f;
    int numChannels;    // made for: sizes the memory
    int activeChannels; // run: every loop over channels
    int analysisHopSize = 0;
    int startAnalysisHopSize = 0;
    int synthesisHopSize = 0;
    int inputBlockSize = 0;
    int outputBlockSize = 0;
    int fftSize = 0;
    int currentStep = 0;
    int stepsPerCycle = 0;
    int cycleStartStep = 0;
    int positionOffset = 0;
    int positionReference = 0;
    double inputPosition = 0.0;
    bool firstFactorPending = true;
    bool bypassResampler = false;
    double outputPosition = 0.0;
    double correctedPosition = 0.0;
    double nominalPosition = 0.0;
    bool frozen = false;
    bool freezeAnalysing = false;
    int numStages = 1;
    int currentStage = 0;
    int independentChannels = 0;
};
