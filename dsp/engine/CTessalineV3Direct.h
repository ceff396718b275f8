#pragma once
// Streaming wrapper around one engine core: turns the core's cycles (a fixed input block, a
// number of steps, one output block) into a stream of caller blocks.
//
// It queues the caller's input (reading it in place and copying only leftovers), hands the
// core one input block per cycle in workBuffer, runs the core's steps when the caller asks,
// collects the output (the core writes it in place into workBuffer), starts the stream
// (pre-analysis, or a pre-roll that starts dry and crossfades into the processed signal),
// drains it at the end, and keeps input and output positions.
//
// Units: frames. Latency: the core's (GetLatency). Positions and delivered-frame counts are
// 64-bit. Init allocates; every other call is real-time safe. One thread at a time.

#include <cstdint>
#include <memory>

#include "buffers/CBuffSrc.h"
#include "buffers/CTBuffer.h"
#include "engine/CTessalineCoreBase.h"
#include "engine/CTessalineV3DirectIf.h"

class CTessalineV3Direct final : public CTessalineV3DirectIf
{
public:
    CTessalineV3Direct(std::unique_ptr<CTessalineCoreBase> core, int channels) noexcept;
    ~CTessalineV3Direct() override = default;

    CTessalineV3Direct(const CTessalineV3Direct&) = delete;
    CTessalineV3Direct& operator=(const CTessalineV3Direct&) = delete;

    // Initialises the core and sizes queues and buffers. kVntOutOfMemory when the core's
    // set-up fails; throws std::bad_alloc on allocation failure.
    int Init();
    // Start-of-stream state of queues, buffers and counters; returns minus the latency.
    int ResetBuffers() noexcept;

    int ProcessFirst(float** in, int numFrames, float** out) noexcept override;
    // ProcessFirst in steps (see CTessalineProV3DirectIf): pre-analysis blocks, then the
    // first cycle's steps.
    int BeginFirst(float** in, int numFrames) noexcept;
    int ProcessFirstStep() noexcept;
    int EndFirst(float** out) noexcept;
    int GetLatency() noexcept override;
    int ProcessFirstPreRoll(float** in, int numFrames, float** out, int mode) noexcept override;
    int ProcessStep() noexcept override;
    int SetInput(float** in, int numFrames) noexcept override;
    // As SetInput, plus one synthesis hop of the second input (a signal at the output rate).
    int SetInput(float** in, float** in2, int numFrames) noexcept;
    int GetOutput(float** out) noexcept override;
    int GetNumOfProcessSteps() noexcept override;
    int GetNumOfOutputFrames() noexcept override;
    int GetInitialFramesNeeded() noexcept override;
    int GetFramesNeeded() noexcept override;
    // Frames needed for the cycle `stepOffset` cycles ahead.
    int GetFramesNeededAt(int stepOffset) noexcept;
    int GetMaxFramesNeeded() noexcept override;
    int SetStretchPitchFactor(float& stretch, float pitch, bool smooth) noexcept override;
    int SetStretchPitchFactor(float stretch, float& pitch, bool smooth) noexcept override;
    int Reset() noexcept override;
    int64_t GetInputPosition() noexcept override;
    // The input position without the core's position correction (for nesting cores).
    int64_t GetUncorrectedInputPosition() noexcept;
    int FlushBuffer(float** out) noexcept override;
    int SetIndependentChannels(int independent) noexcept override;
    // Runs the first `channels` of the channels the wrapper was made for (see
    // CTessalineProV3DirectIf::SetActiveChannels): kVntChannelsOutOfRange outside 1 .. those;
    // a change on a stream that has run since its last Reset starts it again first.
    int SetActiveChannels(int channels) noexcept;
    int GetActiveChannels() const noexcept { return activeChannels; }
    int SetCutOffFrequency(float hz) noexcept override;
    int SetFreeze(bool freeze, bool keepAnalysing) noexcept override;
    int SetStretchToPosition(int64_t inputPos, int64_t outputPos, float& pitch,
                             bool flag) noexcept override;
    int64_t GetPositions(int64_t* inputPos, int64_t* outputPos) noexcept override;
    bool IsSyncPositionReached() noexcept override;

    CTessalineCoreBase* GetCore() noexcept { return core.get(); }
    // Output frames handed out, counted from minus the latency.
    int64_t GetDeliveredFrames() const noexcept { return deliveredFrames; }
    bool IsPreRollActive() const noexcept { return preRollActive; }
    // Smallest pitch factor whose cycle output always fits the buffers.
    float GetMinSafePitch() const noexcept { return minSafePitch; }

private:
    // Named stages of the stream.
    int64_t ComputeInputOffset(double outputFrames) noexcept;
    void PreAnalyseBlocks(int count) noexcept;
    void TakeInputBlock(int frames) noexcept;
    void SilenceWork(int from, int to) noexcept;
    void TakeFrom(CBuffSrc& queue, float** dst, int frames) noexcept;
    int ClampToQueueSpace(int numFrames, int framesTaken) noexcept;
    int FramesNeeded(int firstOffset) noexcept;
    int RunCycle() noexcept;
    int FirstStepsLeft() noexcept;
    bool IsFactorPairSafe(float stretch, float pitch) const noexcept;
    void ScalePreRollHops(int mode) noexcept;
    int StartPreRollOutput(float** in, int numFrames, float** out, int s0) noexcept;
    int EndPreRoll(float** out) noexcept;
    void CommitPreRollOutput(int frames) noexcept;
    void ShiftFrames(float** channels, int from, int count) noexcept;

    int numChannels;    // made for: sizes the queues and buffers
    int activeChannels; // run: every loop over channels
    std::unique_ptr<CTessalineCoreBase> core;
    CBuffSrc inputQueue;
    CBuffSrc secondInputQueue;
    CBuffSrc outputQueue;
    CTBuffer<float> workBuffer;
    CTBuffer<float> secondInputBuffer;
    CTBuffer<float> crossfadeBuffer;
    int lastOutputFrames = 0;
    int64_t flushFramesLeft = -1;
    int crossfadeLength = 0;
    int preRollPosition = 0;
    int64_t pendingInputOffset = 0;
    int64_t inputPositionOffset = 0;
    int initialAnalysisHopSize = 0;
    int64_t deliveredFrames = 0;
    int preRollSkip = 0;
    bool preRollActive = false;
    // A start under way between BeginFirst and EndFirst: its latency and block as they were
    // at BeginFirst, the pre-analysis blocks left, and the first cycle's steps left (-1
    // before its input block is taken).
    bool firstPending = false;
    int firstLatency = 0;
    int firstBlock = 0;
    int firstPreAnalysesLeft = 0;
    int firstCycleStepsLeft = -1;
    bool started = false;
    // Whether input or steps have reached the core since Init or the last Reset.
    bool runSinceReset = false;
    bool flushPending = true;
    bool skipPending = false;
    float preRollHopFactor = 1.0f;

    // Bounds a drain whose core needs no input (a freeze without analysis never would end).
    int64_t flushCyclesLeft = 0;
    int inputQueueCapacity = 0;
    int outputQueueCapacity = 0;
    int workFrames = 0;
    float minSafePitch = 0.0f;
};
