#pragma once
// The engine object users hold: a thin shell that owns one streaming wrapper (which owns the
// core) and forwards the interface to it. Made by CTessalineProV3DirectIf::CreateInstance.
// Latency, units and thread-safety are the wrapper's (see CTessalineV3Direct).

#include <cstdint>
#include <memory>

#include "engine/CTessalineProV3DirectIf.h"
#include "engine/CTessalineV3Direct.h"

class CTessalineCoreBase;

class CTessalineProV3Direct final : public CTessalineProV3DirectIf
{
public:
    CTessalineProV3Direct(std::unique_ptr<CTessalineCoreBase> core, int channels) noexcept;
    ~CTessalineProV3Direct() override = default;

    // Builds the engine around an already constructed core: the factory's steps after the
    // core's construction (hop check, wrapper, initialisation). The core is freed on
    // failure; *out is null then. Allocates.
    [[nodiscard]] static int CreateAroundCore(CTessalineProV3DirectIf** out, std::unique_ptr<CTessalineCoreBase> core,
                                              int channels, float minFactor) noexcept;

    int ProcessFirst(float** in, int numFrames, float** out) noexcept override;
    int BeginFirst(float** in, int numFrames) noexcept override;
    int ProcessFirstStep() noexcept override;
    int EndFirst(float** out) noexcept override;
    int GetLatency() noexcept override;
    int ProcessFirstPreRoll(float** in, int numFrames, float** out, int mode) noexcept override;
    int ProcessStep() noexcept override;
    int SetInput(float** in, int numFrames) noexcept override;
    int GetOutput(float** out) noexcept override;
    int GetNumOfProcessSteps() noexcept override;
    int GetNumOfOutputFrames() noexcept override;
    int GetInitialFramesNeeded() noexcept override;
    int GetFramesNeeded() noexcept override;
    int GetMaxFramesNeeded() noexcept override;
    int SetStretchPitchFactor(float& stretch, float pitch, bool smooth) noexcept override;
    int SetStretchPitchFactor(float stretch, float& pitch, bool smooth) noexcept override;
    int Reset() noexcept override;
    int64_t GetInputPosition() noexcept override;
    int FlushBuffer(float** out) noexcept override;
    int SetIndependentChannels(int independent) noexcept override;
    int SetActiveChannels(int channels) noexcept override;
    int SetFormantFactor(float factor) noexcept override;
    int SetEnvelopeOrder(int order) noexcept override;
    int SetFreeze(bool freeze, bool keepAnalysing) noexcept override;
    int SetStretchToPosition(int64_t inputPos, int64_t outputPos, float& pitch,
                             bool flag) noexcept override;
    int64_t GetPositions(int64_t* inputPos, int64_t* outputPos) noexcept override;
    bool IsSyncPositionReached() noexcept override;

    int Init();
    int SetInput(float** in, float** in2, int numFrames) noexcept;
    // SetInput, the cycle's steps, then GetOutput when `out` is given (else 0).
    int Process(float** in, float** in2, int numFrames, float** out) noexcept;
    int Process(float** in, int numFrames, float** out) noexcept;
    int GetFramesNeededAt(int stepOffset) noexcept;
    int ResetBuffers() noexcept;

    CTessalineV3Direct& GetWrapper() noexcept { return wrapper; }

private:
    int RunSteps() noexcept;

    CTessalineV3Direct wrapper;
};
