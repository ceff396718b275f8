#pragma once
// Hybrid engine core (factory mode 0, the plug-in's engine).
//
// Pitch is shifted by time-stretching by stretch x pitch and resampling the result by the
// pitch factor. Two stretchers share the work: a phase vocoder (a nested CTessalineV3Direct
// around a CTessalineEffV3Core) carries the whole band, and a pitch-synchronous overlap-add
// path carries the band above a 1500 Hz crossover. The band splitter in front applies the
// formant correction and splits off the high band; the vocoder takes the stretched high band
// as its second input and uses it in its stationary, tonal upper bins. One output resampler
// (this core's; the nested core bypasses its own) applies the pitch factor and works off
// accumulated position errors.
//
// A cycle is cut into steps: split, marks, pitch-synchronous stretch, the nested engine's
// steps (its cycles plus one output step each), and the closing output step.
// Units: frames. Latency: the nested vocoder's FFT size / 2 + 2 and the pitch's share of the
// delay, fixed when the stream's positions are placed (2050 at 44.1 kHz and pitch 1) and kept
// while it runs; the splitter's hop adds to it only when it differs from the analysis hop.
// Initial need: splitter size / 2 + FFT size / 2.
// Init allocates (throws std::bad_alloc, which the factory turns into a result code); every
// other call is real-time safe. One thread at a time.

#include <memory>

#include "buffers/CBuffSrc.h"
#include "buffers/CFastResample.h"
#include "buffers/CTBuffer.h"
#include "engine/CTessalineCoreBase.h"
#include "engine/CTessalineV3Direct.h"
#include "formant/FFTSplitV3.h"
#include "psola/CPSOLAAnalysis.h"
#include "psola/CPSOLASynthesis.h"
#include "psola/CPitchMarks.h"
#include "vntCreate.h"

class CTessalineEffV3Core;

class CTessalineProCore final : public CTessalineCoreBase
{
public:
    static constexpr float kCrossoverHz = 1500.0f;

    CTessalineProCore(int channels, float sampleRate, float minFactor);
    ~CTessalineProCore() override = default;

    int Init() override;
    int InitAlgorithm() override;
    int ResetAlgorithm(int) noexcept override { return 0; }
    int ProcessStep(float** in, float** in2, float** out, int step) noexcept override;
    int ProcessStep(float** in, float** out, int step) noexcept override;
    int ResampleOutput(float** in, int frames, float** out, float factor) noexcept override;
    void PreAnalyse(float** in) noexcept override;
    int GetNumOfProcessSteps(int frames) noexcept override;
    int GetCurrentStep() noexcept override { return currentStep; }
    int SetStretchPitchFactor(float* stretch, float* pitch, bool adjustPitch, bool smooth) noexcept override;
    void SetActiveChannels(int channels) noexcept override;
    void SetIndependentChannels(int independent) noexcept override;
    void SetCutOffFrequency(float hz, bool temporary) noexcept override;
    int SetFreeze(bool freeze, bool keepAnalysing) noexcept override;
    int Reset() noexcept override;
    int64_t GetInputPosition() noexcept override;
    int64_t GetCorrectedInputPosition() noexcept override;
    int SetFormantFactor(float factor) noexcept override;
    float GetFormantFactor() noexcept override;
    int SetEnvelopeOrder(int order) noexcept override;
    int GetEnvelopeOrder() noexcept override;
    void SetHopSizeFactor(float factor) noexcept override;
    int GetInitialFramesNeeded() noexcept override { return splitterSize / 2 + fftSize / 2; }
    int GetInputBlockSize() noexcept override;
    int GetCurrentStage() noexcept override;
    int GetNumOfStages() noexcept override;
    bool IsFreezeAnalysing() noexcept override;
    bool IsFrozen() noexcept override;
    int GetLatency() noexcept override;
    int GetMaxFramesNeeded() noexcept override;
    int SetHopSizes(float* factor) noexcept override;
    int GetNumOfStepsCascadeStage(int stage) noexcept override;
    int GetNumOfStepsFirstStage() noexcept override;
    int GetMinHopSize() noexcept override;
    bool IsInputNeeded(int stepOffset) noexcept override;
    int SetSyncPosition(int position, bool flag) noexcept override;
    bool IsSyncPositionReached() noexcept override;
    float GetPositionCorrectionFactor(double positionError) noexcept override;

    // Read-only views for owners and tests.
    int GetSplitterSize() const noexcept { return splitterSize; }
    float GetCrossoverFrequency() const noexcept { return crossoverFrequency; }
    float GetCutOffFrequency() const noexcept { return cutOffFrequency; }
    bool IsSecondInputEnabled() const noexcept;
    int GetNestedHopsPerCycle() const noexcept;
    // Marks in the list (bounded: the synthesis' past is trimmed from the front).
    int GetMarkCount() const noexcept;
    // Cycles whose high band was silenced because no pitch mark could be found.
    int GetMissingMarkCycles() const noexcept { return missingMarkCycles; }
    // The pitch-synchronous synthesis, for its read-only views.
    const PSOLASynthForTessalineProV3::CPSOLASynthesisIf* GetSynthesis() const noexcept { return psolaSynthesis.get(); }
    CTessalineEffV3Core* GetNestedCore() noexcept { return nestedCore; }

private:
    static constexpr int kMarkCapacity = 2048;
    static constexpr int kMarkTrimCount = 256;
    static constexpr int kMarkTrimStep = 128;
    static constexpr int kFixedSteps = 4;

    // Stages of a cycle.
    void SplitInput(float** in) noexcept;
    void PlaceMarks() noexcept;
    void StretchHighBand() noexcept;
    void RunNestedStep(float** in, int step) noexcept;
    int FinishCycle(float** out) noexcept;

    // Set-up and bookkeeping.
    void ReleaseParts() noexcept;
    int CreateParts();
    void CoreReset() noexcept;
    void UpdateSecondInput() noexcept;
    void RefreshBlockSizes() noexcept;
    void RefreshNestedSteps() noexcept;
    int CountNestedSteps(int firstHop, int hops) const noexcept;
    int NestedHopSteps(int hop) const noexcept;
    bool AnchorPositions(bool smooth) noexcept;
    void AnchorLatency() noexcept;
    void SilenceWork(int from, int to) noexcept;

    // Output positions at a cycle's end: corrected, nominal, the resampler's lead in output
    // frames, and its read position (input frames from the next block's start).
    struct CyclePositions
    {
        double corrected;
        double nominal;
        double lead;
        double read;
    };
    int CycleOutputFrames() const noexcept;
    void EndCyclePositions(CyclePositions& p, float g, int produced) const noexcept;

    // The parts, each freed by its own class's destroy function. The marks are declared
    // first so that they outlive the analysis and synthesis that read them.
    vntOwned<CPitchMarks, &CPitchMarks::DestroyInstance> pitchMarks;
    vntOwned<CPSOLAAnalysisIf, &CPSOLAAnalysis::DestroyInstance> psolaAnalysis;
    vntOwned<PSOLASynthForTessalineProV3::CPSOLASynthesisIf,
             &PSOLASynthForTessalineProV3::CPSOLASynthesis::DestroyInstance>
        psolaSynthesis;
    vntOwned<CFFTSplitV3, &CFFTSplitV3::DestroyInstance> bandSplitter;
    std::unique_ptr<CTessalineV3Direct> innerEngine; // owns the nested core
    CFastResample outputResampler;
    int splitterSize = 0;
    int splitterFrames = 0;
    int nestedOutputOffset = 0;
    int maxFramesNeeded = 0;
    int nestedSteps = 0;
    int cycleNestedSteps = 0;
    int nestedStepOffset = 0;
    float hopSizeFactor = 1.0f;
    // Output frames the resampler's read position is ahead of the last block's end.
    double resamplerLead = 0.0;
    int anchoredLatency = 0;
    // Input samples by which the nested vocoder's stationary output lags its frame centres.
    double vocoderLag = 0.0;
    bool inputMissing = false;
    CTBuffer<float> workBuffer;
    CTBuffer<float> fullBandBuffer;
    CBuffSrc fullBandQueue;

    // The nested core, owned through innerEngine.
    CTessalineEffV3Core* nestedCore = nullptr;
    float crossoverFrequency = kCrossoverHz;
    int missingMarkCycles = 0;
};
