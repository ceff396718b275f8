/*
 * Is the public engine object: it owns a wrapper built around one core and passes nearly every
 * call straight to it. CreateAroundCore is the factory; it checks the core's hop against the
 * minimum factor, then builds the engine and runs Init. The Process forms set the input, run every
 * step the wrapper counts, then fetch the output. Formant and envelope settings skip the wrapper
 * and go to the core.
 */
#include "engine/CTessalineProV3Direct.h"

#include <memory>
#include <new>

#include "engine/CTessalineCoreBase.h"
#include "vntResult.h"

CTessalineProV3Direct::CTessalineProV3Direct(std::unique_ptr<CTessalineCoreBase> core, int channels) noexcept
    : wrapper(std::move(core), channels)
{
}

int CTessalineProV3Direct::CreateAroundCore(CTessalineProV3DirectIf** out, std::unique_ptr<CTessalineCoreBase> core,
                                            int channels, float minFactor) noexcept
{
    // A NaN minimum also fails the negated check below. Example: a hop of 512 and minFactor 0.001
    // give 0.512, which is rejected.
    if (out == nullptr)
        return kVntInvalidArgument;
    *out = nullptr;
    // A minimum factor below one frame per analysis hop could make a hop of zero frames.
    if (!(static_cast<double>(core->GetAnalysisHopSize()) * minFactor >= 1.0))
        return kVntInvalidArgument;
    // Held in a unique_ptr, so a failing Init or a thrown bad_alloc deletes the engine together
    // with the core moved into it.
    std::unique_ptr<CTessalineProV3Direct> engine;
    try
    {
        engine = std::make_unique<CTessalineProV3Direct>(std::move(core), channels);
        // Any result from Init other than ok is reported as out of memory.
        if (engine->Init() != kVntOk)
            return kVntOutOfMemory;
    }
    catch (const std::bad_alloc&)
    {
        return kVntOutOfMemory;
    }
    *out = engine.release();
    // Reached only after Init succeeded; only now does the caller receive the engine.
    return kVntOk;
}

int CTessalineProV3Direct::RunSteps() noexcept
{
    // The count is read once, so every step of the batch runs even if stepping changes what the
    // wrapper would report next.
    const int steps = wrapper.GetNumOfProcessSteps();
    for (int i = 0; i < steps; ++i)
        wrapper.ProcessStep();
    return steps;
}

int CTessalineProV3Direct::ProcessFirst(float** in, int numFrames, float** out) noexcept
{
    return wrapper.ProcessFirst(in, numFrames, out);
}

int CTessalineProV3Direct::BeginFirst(float** in, int numFrames) noexcept
{
    return wrapper.BeginFirst(in, numFrames);
}

// The split first-block calls forward one-for-one to the wrapper.
int CTessalineProV3Direct::ProcessFirstStep() noexcept { return wrapper.ProcessFirstStep(); }
int CTessalineProV3Direct::EndFirst(float** out) noexcept { return wrapper.EndFirst(out); }

int CTessalineProV3Direct::GetLatency() noexcept { return wrapper.GetLatency(); }

int CTessalineProV3Direct::ProcessFirstPreRoll(float** in, int numFrames, float** out, int mode) noexcept
{
    return wrapper.ProcessFirstPreRoll(in, numFrames, out, mode);
}

int CTessalineProV3Direct::ProcessStep() noexcept { return wrapper.ProcessStep(); }

int CTessalineProV3Direct::SetInput(float** in, int numFrames) noexcept
{
    return wrapper.SetInput(in, numFrames);
}

int CTessalineProV3Direct::GetOutput(float** out) noexcept { return wrapper.GetOutput(out); }
int CTessalineProV3Direct::GetNumOfProcessSteps() noexcept { return wrapper.GetNumOfProcessSteps(); }
int CTessalineProV3Direct::GetNumOfOutputFrames() noexcept { return wrapper.GetNumOfOutputFrames(); }
int CTessalineProV3Direct::GetInitialFramesNeeded() noexcept { return wrapper.GetInitialFramesNeeded(); }
int CTessalineProV3Direct::GetFramesNeeded() noexcept { return wrapper.GetFramesNeeded(); }
int CTessalineProV3Direct::GetMaxFramesNeeded() noexcept { return wrapper.GetMaxFramesNeeded(); }

int CTessalineProV3Direct::SetStretchPitchFactor(float& stretch, float pitch, bool smooth) noexcept
{
    // The stretch goes by reference and the pitch as a temporary copy, so only the caller's
    // stretch can come back changed; the overload below mirrors this for the pitch.
    return wrapper.SetStretchPitchFactor(stretch, float(pitch), smooth);
}

int CTessalineProV3Direct::SetStretchPitchFactor(float stretch, float& pitch, bool smooth) noexcept
{
    return wrapper.SetStretchPitchFactor(float(stretch), pitch, smooth);
}

int CTessalineProV3Direct::Reset() noexcept { return wrapper.Reset(); }
int64_t CTessalineProV3Direct::GetInputPosition() noexcept { return wrapper.GetInputPosition(); }
int CTessalineProV3Direct::FlushBuffer(float** out) noexcept { return wrapper.FlushBuffer(out); }

int CTessalineProV3Direct::SetIndependentChannels(int independent) noexcept
{
    return wrapper.SetIndependentChannels(independent);
}

int CTessalineProV3Direct::SetActiveChannels(int channels) noexcept
{
    return wrapper.SetActiveChannels(channels);
}

int CTessalineProV3Direct::SetFormantFactor(float factor) noexcept
{
    // For the phase-vocoder cores these settings do nothing and return 0.
    return wrapper.GetCore()->SetFormantFactor(factor);
}

int CTessalineProV3Direct::SetEnvelopeOrder(int order) noexcept
{
    return wrapper.GetCore()->SetEnvelopeOrder(order);
}

int CTessalineProV3Direct::SetFreeze(bool freeze, bool keepAnalysing) noexcept
{
    return wrapper.SetFreeze(freeze, keepAnalysing);
}

int CTessalineProV3Direct::SetStretchToPosition(int64_t inputPos, int64_t outputPos, float& pitch,
                                                bool flag) noexcept
{
    return wrapper.SetStretchToPosition(inputPos, outputPos, pitch, flag);
}

int64_t CTessalineProV3Direct::GetPositions(int64_t* inputPos, int64_t* outputPos) noexcept
{
    return wrapper.GetPositions(inputPos, outputPos);
}

bool CTessalineProV3Direct::IsSyncPositionReached() noexcept { return wrapper.IsSyncPositionReached(); }

// Not noexcept: allocation may throw std::bad_alloc, which CreateAroundCore catches.
int CTessalineProV3Direct::Init() { return wrapper.Init(); }

int CTessalineProV3Direct::SetInput(float** in, float** in2, int numFrames) noexcept
{
    return wrapper.SetInput(in, in2, numFrames);
}

int CTessalineProV3Direct::Process(float** in, float** in2, int numFrames, float** out) noexcept
{
    wrapper.SetInput(in, in2, numFrames);
    RunSteps();
    // With a null out the steps still run, but no output is fetched and 0 is returned.
    return out != nullptr ? wrapper.GetOutput(out) : 0;
}

int CTessalineProV3Direct::Process(float** in, int numFrames, float** out) noexcept
{
    // Same order as the two-input form: input, every counted step, then output.
    wrapper.SetInput(in, numFrames);
    RunSteps();
    return out != nullptr ? wrapper.GetOutput(out) : 0;
}

int CTessalineProV3Direct::GetFramesNeededAt(int stepOffset) noexcept
{
    return wrapper.GetFramesNeededAt(stepOffset);
}

int CTessalineProV3Direct::ResetBuffers() noexcept { return wrapper.ResetBuffers(); }
