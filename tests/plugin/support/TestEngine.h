#pragma once
// A deterministic stand-in for the pitch-shifting engine: its output is its input delayed by
// `latency` frames and scaled by the current pitch factor (so a handed-over pitch is
// audible), in cycles whose lengths follow a fixed pattern. It logs every setting call with
// the output frames it had produced by then, and can refuse factors.

#include <atomic>
#include <functional>
#include <vector>

#include "engine/CTessalineProV3DirectIf.h"
#include "processor/CTessalineRTPitcher_V2.h"

namespace TessalinePitchV2::test
{

struct TestEngineConfig
{
    int latency = 700;
    int initialFrames = 1024;
    int firstOutput = 256;
    std::vector<int> cycles{ 384, 640, 512, 100 };
    int steps = 3;
    // Steps of the start when it is run in steps.
    int firstSteps = 4;
    // Frames of history kept per channel; tests stay below it.
    int capacity = 1 << 17;
};

class TestEngine : public CTessalineProV3DirectIf
{
public:
    struct Call
    {
        enum Kind
        {
            pitch,
            formant,
            order,
            freeze
        } kind;
        float value;
        bool flag;
        long long framesOut;
    };

    TestEngine(const TestEngineConfig& config, int channels);

    // Pitch factors for which SetStretchPitchFactor answers kVntFactorNotApplied.
    std::function<bool(float)> refuse = [](float) { return false; };

    std::vector<Call> calls;
    float currentPitch = 1.0f;
    // Starts begun (in one call or in steps), cycles and engine steps (start steps included)
    // since creation or the last reset.
    int processFirstCalls = 0;
    // Added to the output count a cycle reports: an engine that breaks its own output limit.
    int overstatedOutput = 0;
    int cyclesRun = 0;
    long long stepsRun = 0;

    int ProcessFirst(float** in, int numFrames, float** out) noexcept override;
    int BeginFirst(float** in, int numFrames) noexcept override;
    int ProcessFirstStep() noexcept override;
    int EndFirst(float** out) noexcept override;
    int GetLatency() noexcept override { return config.latency; }
    int ProcessFirstPreRoll(float**, int, float**, int) noexcept override { return 0; }
    int ProcessStep() noexcept override;
    int SetInput(float** in, int numFrames) noexcept override;
    int GetOutput(float** out) noexcept override;
    int GetNumOfProcessSteps() noexcept override { return config.steps; }
    int GetNumOfOutputFrames() noexcept override { return pendingOutput + overstatedOutput; }
    int GetInitialFramesNeeded() noexcept override { return started ? 0 : config.initialFrames; }
    int GetFramesNeeded() noexcept override;
    int GetMaxFramesNeeded() noexcept override;
    int SetStretchPitchFactor(float& stretch, float pitch, bool smooth) noexcept override;
    int SetStretchPitchFactor(float stretch, float& pitch, bool smooth) noexcept override;
    // Back to a fresh engine's state and counts (the call log stays).
    int Reset() noexcept override;
    int64_t GetInputPosition() noexcept override { return framesIn; }
    int FlushBuffer(float**) noexcept override { return -1; }
    int SetIndependentChannels(int) noexcept override { return 0; }
    // The first `count` channels from now on; the stream starts again when the count changes.
    int SetActiveChannels(int count) noexcept override;
    int getActiveChannels() const noexcept { return active; }
    int SetFormantFactor(float factor) noexcept override;
    int SetEnvelopeOrder(int order) noexcept override;
    int SetFreeze(bool freeze, bool keepAnalysing) noexcept override;
    int SetStretchToPosition(int64_t, int64_t, float&, bool) noexcept override { return 0; }
    int64_t GetPositions(int64_t* in, int64_t* out) noexcept override;
    bool IsSyncPositionReached() noexcept override { return false; }

private:
    void append(float** in, int n) noexcept;
    void emit(float** out, int n) noexcept;

    TestEngineConfig config;
    int channels;
    int active;
    std::vector<std::vector<float>> history;
    long long framesIn = 0;
    long long framesOut = 0;
    int pendingOutput = 0;
    int stepsDone = 0;
    bool started = false;
    bool firstPending = false;
    int firstStepsLeft = 0;
};

// A factory that makes TestEngines and remembers the last one (owned by the pitcher).
struct TestEngineFactory
{
    TestEngineConfig config;
    TestEngine* last = nullptr;
    int createResult = 0;
    // Engines made and destroyed so far (from any thread: read them once the others are done).
    std::atomic<int> created{ 0 };
    std::atomic<int> destroyed{ 0 };
    EngineFactory make();
};

} // namespace TessalinePitchV2::test
