/*
 * Forwards each engine call to the wrapped library engine and updates the recorder's counters on
 * the way. SetInput and GetOutput bracket a cycle, BeginFirst and EndFirst bracket a stepped
 * start, and each step call adds to steps. Setting calls are logged through note before they are
 * passed on. The factory creates the library engine first and then wraps it, so a failed creation
 * makes no recorder.
 */
#include "support/RecordingEngine.h"

#include "vntResult.h"

namespace TessalinePitchV2::test
{

void RecordingEngine::note(Setting::Kind kind, float value, bool flag)
{
    // The cycle stored is the count at the time of the call, so a setting made between the second
    // SetInput and its GetOutput is logged with cycle 2.
    settings.push_back({ kind, value, flag, cyclesBegun });
    if (startUnderWay || cycleUnderWay)
        ++settingsInsideWork;
}

int RecordingEngine::ProcessFirst(float** in, int numFrames, float** out) noexcept
{
    return inner->ProcessFirst(in, numFrames, out);
}

int RecordingEngine::BeginFirst(float** in, int numFrames) noexcept
{
    const int r = inner->BeginFirst(in, numFrames);
    // Only a start that announces steps counts as under way; a zero result leaves nothing to step,
    // so later settings are not counted as inside work.
    startUnderWay = r > 0;
    return r;
}

int RecordingEngine::ProcessFirstStep() noexcept
{
    ++steps;
    return inner->ProcessFirstStep();
}

int RecordingEngine::EndFirst(float** out) noexcept
{
    startUnderWay = false;
    return inner->EndFirst(out);
}

int RecordingEngine::ProcessStep() noexcept
{
    ++steps;
    return inner->ProcessStep();
}

int RecordingEngine::GetNumOfProcessSteps() noexcept
{
    // Cached so a test can compare the steps run in a block with what the engine announced for the
    // cycle.
    lastCycleSteps = inner->GetNumOfProcessSteps();
    return lastCycleSteps;
}

int RecordingEngine::SetInput(float** in, int numFrames) noexcept
{
    ++cyclesBegun;
    cycleUnderWay = true;
    return inner->SetInput(in, numFrames);
}

int RecordingEngine::GetOutput(float** out) noexcept
{
    cycleUnderWay = false;
    return inner->GetOutput(out);
}

int RecordingEngine::Reset() noexcept
{
    startUnderWay = cycleUnderWay = false;
    cyclesBegun = steps = lastCycleSteps = 0;
    return inner->Reset();
}

int RecordingEngine::SetStretchPitchFactor(float& stretch, float pitch, bool smooth) noexcept
{
    note(Setting::pitch, pitch, smooth);
    return inner->SetStretchPitchFactor(stretch, float(pitch), smooth);
}

int RecordingEngine::SetStretchPitchFactor(float stretch, float& pitch, bool smooth) noexcept
{
    note(Setting::pitch, pitch, smooth);
    return inner->SetStretchPitchFactor(float(stretch), pitch, smooth);
}

int RecordingEngine::SetFormantFactor(float factor) noexcept
{
    note(Setting::formant, factor, false);
    return inner->SetFormantFactor(factor);
}

int RecordingEngine::SetEnvelopeOrder(int order) noexcept
{
    note(Setting::order, float(order), false);
    return inner->SetEnvelopeOrder(order);
}

int RecordingEngine::SetFreeze(bool freeze, bool keepAnalysing) noexcept
{
    note(Setting::freeze, freeze ? 1.0f : 0.0f, keepAnalysing);
    return inner->SetFreeze(freeze, keepAnalysing);
}

EngineFactory RecordingEngineFactory::make()
{
    EngineFactory f;
    f.mode = mode;
    f.create = [this](CTessalineProV3DirectIf** out, int channels, float rate, int engineMode, float minFactor) {
        CTessalineProV3DirectIf* inner = nullptr;
        const int result = CTessalineProV3DirectIf::CreateInstance(&inner, channels, rate, engineMode, minFactor);
        // On failure the engine's own error code is returned and no recorder is made, so last
        // keeps its previous value.
        if (result != kVntOk)
            return result;
        last = new RecordingEngine(inner);
        *out = last;
        return int(kVntOk);
    };
    f.destroy = [this](CTessalineProV3DirectIf* engine) {
        // Clears last before deleting, so a test does not read a destroyed recorder; the
        // recorder's destructor also destroys the library engine.
        if (engine == last)
            last = nullptr;
        delete engine;
        return int(kVntOk);
    };
    return f;
}

} // namespace TessalinePitchV2::test
