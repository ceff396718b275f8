/*
 * Declares, as pure virtual calls, the protocol a caller drives: one start call (ProcessFirst, or
 * ProcessFirstPreRoll with an engine mode), then SetInput, ProcessStep and GetOutput for each
 * cycle, and FlushBuffer to drain at the end. GetFramesNeeded and GetNumOfProcessSteps tell the
 * caller how much input to queue and how many steps to run, and positions come back in 64-bit
 * frames.
 */
#pragma once
// The streaming wrapper's interface: a core's fixed cycles turned into a stream (see
// CTessalineV3Direct). Same protocol and result codes as CTessalineProV3DirectIf; one thread
// at a time, real-time safe after Init.

#include <cstdint>

class CTessalineV3DirectIf
{
public:
    // Virtual, so that an implementation held through this interface is destroyed completely.
    virtual ~CTessalineV3DirectIf() = default;

    virtual int ProcessFirst(float** in, int numFrames, float** out) noexcept = 0;
    virtual int GetLatency() noexcept = 0;
    virtual int ProcessFirstPreRoll(float** in, int numFrames, float** out, int mode) noexcept = 0;
    virtual int ProcessStep() noexcept = 0;
    virtual int SetInput(float** in, int numFrames) noexcept = 0;
    virtual int GetOutput(float** out) noexcept = 0;
    virtual int GetNumOfProcessSteps() noexcept = 0;
    virtual int GetNumOfOutputFrames() noexcept = 0;
    virtual int GetInitialFramesNeeded() noexcept = 0;
    virtual int GetFramesNeeded() noexcept = 0;
    virtual int GetMaxFramesNeeded() noexcept = 0;
    // The overloads differ only in which factor is a reference. An rvalue stretch with an lvalue
    // pitch, as in SetStretchToPosition, selects the second.
    virtual int SetStretchPitchFactor(float& stretch, float pitch, bool smooth) noexcept = 0;
    virtual int SetStretchPitchFactor(float stretch, float& pitch, bool smooth) noexcept = 0;
    virtual int Reset() noexcept = 0;
    virtual int64_t GetInputPosition() noexcept = 0;
    virtual int FlushBuffer(float** out) noexcept = 0;
    virtual int SetIndependentChannels(int independent) noexcept = 0;
    virtual int SetCutOffFrequency(float hz) noexcept = 0;
    virtual int SetFreeze(bool freeze, bool keepAnalysing) noexcept = 0;
    virtual int SetStretchToPosition(int64_t inputPos, int64_t outputPos, float& pitch,
                                     bool flag) noexcept = 0;
    virtual int64_t GetPositions(int64_t* inputPos, int64_t* outputPos) noexcept = 0;
    virtual bool IsSyncPositionReached() noexcept = 0;
};
