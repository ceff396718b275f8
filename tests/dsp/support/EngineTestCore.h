#pragma once
// A deterministic stand-in core for driving the streaming wrapper in tests: each cycle takes
// one input block and hands back, at its last step, one block of the input stream delayed by
// `delay` frames (output frame t is input frame t - delay, counted from the stream's start,
// pre-analysed blocks included). Factors are kept but never change the audio, so every
// difference in the output is the wrapper's doing.

#include <cstdint>
#include <vector>

#include "engine/CTessalineCoreBase.h"

class CEngineTestCore final : public CTessalineCoreBase
{
public:
    CEngineTestCore(int channels, float sampleRate, float minFactor, int delay);

    // Knobs and observations for tests.
    bool needsInput = true;      // false behaves like a freeze without analysis
    bool syncReached = true;     // what IsSyncPositionReached reports
    int initResult = 0;          // what InitAlgorithm returns
    int preAnalysedBlocks = 0;   // PreAnalyse calls since the last reset
    int cyclesRun = 0;           // cycles finished since the last reset
    int lastSyncPosition = 0;

    int InitAlgorithm() override;
    int ResetAlgorithm(int startPosition) noexcept override;
    int ProcessStep(float** in, float** in2, float** out, int step) noexcept override;
    int ProcessStep(float** in, float** out, int step) noexcept override;
    int ResampleOutput(float** in, int frames, float** out, float factor) noexcept override;
    void PreAnalyse(float** in) noexcept override;
    int GetNumOfProcessSteps(int frames) noexcept override;
    int GetCurrentStep() noexcept override { return currentStep; }
    int SetStretchPitchFactor(float* stretch, float* pitch, bool adjustPitch, bool smooth) noexcept override;
    void SetCutOffFrequency(float hz, bool temporary) noexcept override;
    int SetFreeze(bool freeze, bool keepAnalysing) noexcept override;
    int SetFormantFactor(float) noexcept override { return 0; }
    float GetFormantFactor() noexcept override { return 0.0f; }
    int SetEnvelopeOrder(int) noexcept override { return 0; }
    int GetEnvelopeOrder() noexcept override { return 0; }
    void SetHopSizeFactor(float factor) noexcept override;
    int GetInitialFramesNeeded() noexcept override { return fftSize / 2; }
    int GetLatency() noexcept override { return delayFrames; }
    int GetMaxFramesNeeded() noexcept override { return fftSize * 4; }
    int SetHopSizes(float* factor) noexcept override;
    int GetNumOfStepsCascadeStage(int) noexcept override { return numChannels + 1; }
    int GetNumOfStepsFirstStage() noexcept override { return numChannels + 1; }
    bool IsInputNeeded(int) noexcept override { return needsInput; }
    int SetSyncPosition(int position, bool) noexcept override;
    bool IsSyncPositionReached() noexcept override { return syncReached; }

    // Expose the protected base state the base tests look at.
    int PositionOffsetForTest() const noexcept { return positionOffset; }
    void SetStagesForTest(int stages, int stage) noexcept;
    void SetPitchForTest(float pitch) noexcept { pitchFactor = pitch; }

private:
    void Append(float** in) noexcept;

    int delayFrames;
    std::vector<std::vector<float>> lines; // the newest input frames, newest last
    int64_t framesIn = 0;
    int64_t framesOut = 0;
};
