/*
 * Simulates the engine with a fixed delay and gain. append stores each input block in a
 * per-channel history at the running input position. emit writes history read latency frames
 * behind the output position, scaled by currentPitch. A start (BeginFirst, ProcessFirstStep and
 * EndFirst, or ProcessFirst in one call) yields firstOutput frames; afterwards each SetInput, its
 * ProcessStep calls and GetOutput form a cycle. Setting calls are logged with the output frames
 * produced so far, and the factory counts the engines it creates and destroys.
 */
#include "support/TestEngine.h"

#include <algorithm>

#include "vntResult.h"

namespace TessalinePitchV2::test
{

TestEngine::TestEngine(const TestEngineConfig& c, int numChannels)
    : config(c), channels(numChannels), active(numChannels), history(size_t(numChannels), std::vector<float>(size_t(c.capacity)))
{
}

void TestEngine::append(float** in, int n) noexcept
{
    // Only the first active channels are written, at absolute input positions, so the next free
    // history slot is always framesIn.
    for (int c = 0; c < active; ++c)
        for (int i = 0; i < n; ++i)
            history[size_t(c)][size_t(framesIn + i)] = in[c][i];
    framesIn += n;
}

void TestEngine::emit(float** out, int n) noexcept
{
    for (int c = 0; c < active; ++c)
        for (int i = 0; i < n; ++i)
        {
            // With latency 700, output frames 0 to 699 have no source and are silent; output frame
            // 700 plays input frame 0.
            const long long source = framesOut + i - config.latency;
            out[c][i] = source >= 0 ? currentPitch * history[size_t(c)][size_t(source)] : 0.0f;
        }
    framesOut += n;
}

int TestEngine::ProcessFirst(float** in, int numFrames, float** out) noexcept
{
    if (started)
        return 0;
    // A start already begun in steps is only finished here, without taking this call's input.
    if (!firstPending)
        BeginFirst(in, numFrames);
    return EndFirst(out);
}

int TestEngine::BeginFirst(float** in, int numFrames) noexcept
{
    // A second start, or one after a cycle has run, does nothing and announces zero steps.
    if (started || firstPending)
        return 0;
    ++processFirstCalls;
    firstPending = true;
    firstStepsLeft = config.firstSteps;
    append(in, numFrames);
    return config.firstSteps;
}

int TestEngine::ProcessFirstStep() noexcept
{
    if (!firstPending || firstStepsLeft == 0)
        return 0;
    ++stepsRun;
    // Returns the steps still left, so with firstSteps 4 the calls return 3, 2, 1, 0; later calls
    // return 0 without counting a step.
    return --firstStepsLeft;
}

int TestEngine::EndFirst(float** out) noexcept
{
    if (!firstPending)
        return 0;
    // Runs any start steps the caller skipped, counting them in stepsRun, before the start output
    // is produced.
    while (ProcessFirstStep() > 0)
    {
    }
    firstPending = false;
    started = true;
    emit(out, config.firstOutput);
    return config.firstOutput;
}

int TestEngine::Reset() noexcept
{
    currentPitch = 1.0f;
    processFirstCalls = cyclesRun = 0;
    stepsRun = 0;
    framesIn = framesOut = 0;
    pendingOutput = stepsDone = firstStepsLeft = 0;
    started = firstPending = false;
    return -config.latency;
}

int TestEngine::SetActiveChannels(int count) noexcept
{
    if (count < 1 || count > channels)
        return kVntChannelsOutOfRange;
    // A changed count restarts the stream, so the new channel set's history begins again at frame
    // 0; the same count keeps the stream going.
    if (count != active)
        Reset();
    active = count;
    return 0;
}

int TestEngine::SetInput(float** in, int numFrames) noexcept
{
    // A cycle also marks the engine started, so a later start request is refused.
    started = true;
    append(in, numFrames);
    pendingOutput = numFrames;
    stepsDone = 0;
    return 0;
}

int TestEngine::ProcessStep() noexcept
{
    ++stepsDone;
    ++stepsRun;
    return 0;
}

int TestEngine::GetOutput(float** out) noexcept
{
    // Output only after the whole cycle's steps, as the real engine.
    const int n = stepsDone == config.steps ? pendingOutput : 0;
    // With steps 3, a GetOutput after only two ProcessStep calls emits nothing, yet the pending
    // output is dropped and the cycle still counts.
    emit(out, n);
    pendingOutput = 0;
    ++cyclesRun;
    return n;
}

int TestEngine::GetFramesNeeded() noexcept
{
    // Walks the pattern by cycles run: with the default pattern, after 5 cycles the index is 5 % 4
    // = 1, so 640 frames are asked for.
    return config.cycles[size_t(cyclesRun) % config.cycles.size()];
}

int TestEngine::GetMaxFramesNeeded() noexcept
{
    // The cycles pattern must be non-empty here and in GetFramesNeeded.
    return *std::max_element(config.cycles.begin(), config.cycles.end());
}

int TestEngine::SetStretchPitchFactor(float& stretch, float pitch, bool smooth) noexcept
{
    float p = pitch;
    // Passes the call to the other overload so that refusal and logging happen in one place; the
    // local copy leaves the caller's pitch unchanged, and stretch is ignored.
    return SetStretchPitchFactor(float(stretch), p, smooth);
}

int TestEngine::SetStretchPitchFactor(float, float& pitch, bool smooth) noexcept
{
    // A refused factor leaves currentPitch and the call log as they were.
    if (refuse(pitch))
        return kVntFactorNotApplied;
    currentPitch = pitch;
    calls.push_back({ Call::pitch, pitch, smooth, framesOut });
    return 0;
}

int TestEngine::SetFormantFactor(float factor) noexcept
{
    calls.push_back({ Call::formant, factor, false, framesOut });
    return 0;
}

int TestEngine::SetEnvelopeOrder(int order) noexcept
{
    calls.push_back({ Call::order, float(order), false, framesOut });
    return 0;
}

int TestEngine::SetFreeze(bool freeze, bool keepAnalysing) noexcept
{
    calls.push_back({ Call::freeze, freeze ? 1.0f : 0.0f, keepAnalysing, framesOut });
    return 0;
}

int64_t TestEngine::GetPositions(int64_t* in, int64_t* out) noexcept
{
    if (in != nullptr)
        *in = framesIn;
    if (out != nullptr)
        *out = framesOut;
    return framesOut;
}

EngineFactory TestEngineFactory::make()
{
    EngineFactory f;
    f.mode = kVntEnginePhaseVocoder;
    f.create = [this](CTessalineProV3DirectIf** out, int channels, float, int, float) {
        // A nonzero createResult simulates a failed creation: no engine is made and created is not
        // incremented.
        if (createResult != 0)
            return createResult;
        last = new TestEngine(config, channels);
        *out = last;
        ++created;
        return 0;
    };
    f.destroy = [this](CTessalineProV3DirectIf* engine) {
        // Destroying a null engine is not counted.
        if (engine == nullptr)
            return 0;
        ++destroyed;
        if (engine == last)
            last = nullptr;
        delete engine;
        return 0;
    };
    return f;
}

} // namespace TessalinePitchV2::test
