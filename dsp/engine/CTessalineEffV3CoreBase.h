#pragma once
// What the phase-vocoder core and the mobile core share beyond CTessalineCoreBase: the
// output resampler, the cycle layout (5 steps per channel, later cascade stages skipping the
// first 3), and the queries that depend on neither core's vocoder. Holds no vocoder; each
// core owns its own by value.
//
// Latency: FFT size / 2 / p + 2 frames (the resampler's two) while no position correction
// runs. Init allocates (throws std::bad_alloc); everything else is real-time safe. One thread.

#include "buffers/CFastResample.h"
#include "engine/CTessalineCoreBase.h"

class CTessalineEffV3CoreBase : public CTessalineCoreBase
{
public:
    CTessalineEffV3CoreBase(int channels, float sampleRate, float minFactor);
    ~CTessalineEffV3CoreBase() override = default;

    int Init() override;
    int Reset() noexcept override;
    void SetActiveChannels(int channels) noexcept override;
    int ResampleOutput(float** in, int frames, float** out, float factor) noexcept override;
    int GetCurrentStep() noexcept override { return currentStep; }
    int SetFormantFactor(float) noexcept override { return 0; }
    float GetFormantFactor() noexcept override { return 0.0f; }
    int SetEnvelopeOrder(int) noexcept override { return 0; }
    int GetEnvelopeOrder() noexcept override { return 0; }
    int GetInitialFramesNeeded() noexcept override { return fftSize / 2; }
    int GetLatency() noexcept override;
    int GetNumOfStepsCascadeStage(int stage) noexcept override;
    int GetNumOfStepsFirstStage() noexcept override;
    bool IsInputNeeded(int stepOffset) noexcept override;

    // The analysis hop of this core's hop table for an internal factor, at the current stage
    // count. No side effects.
    int AnalysisHopForFactor(float factor) const noexcept;

protected:
    static constexpr int kStepsPerChannel = 5;
    // More cascade stages than this and peak locking is switched off (the vocoder's freeze mode).
    static constexpr int kMaxLockedStages = 6;
    // Bound of GetNumOfProcessSteps' look-ahead, far beyond any real request.
    static constexpr int kMaxSimulatedCycles = 1 << 20;

    // The hops for an internal factor by the hop table: the synthesis hop is the analysis hop
    // times the factor, truncated, at least one frame. No side effects.
    void QuantiseHops(float factor, int& analysisHop, int& synthesisHop) const noexcept;

    void RestartCycle() noexcept;
    int FrequencyToBin(float hz) const noexcept;

    CFastResample outputResampler;
    int laterStageSkip = 3;
    // The mobile core's lighter table: a quarter-frame hop for factors up to 1.5.
    bool quarterHopForSmallFactors = false;
};
