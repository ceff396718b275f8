#pragma once
// A library engine seen through a recorder: every call is passed on unchanged, and the
// recorder notes how many engine steps each host block ran, where cycles and the start begin
// and end, and at which cycle each setting reached the engine (and whether one came inside a
// cycle).

#include <cstdint>
#include <vector>

#include "engine/CTessalineProV3DirectIf.h"
#include "processor/CTessalineRTPitcher_V2.h"

namespace TessalinePitchV2::test
{

class RecordingEngine : public CTessalineProV3DirectIf
{
public:
    struct Setting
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
        int cycle; // cycles begun before the call
    };

    explicit RecordingEngine(CTessalineProV3DirectIf* inner) noexcept : inner(inner) {}
    ~RecordingEngine() override { CTessalineProV3DirectIf::DestroyInstance(inner); }

    std::vector<Setting> settings;
    // Counts and states since creation or the last reset (the settings log stays).
    int cyclesBegun = 0;
    // Settings calls made while a start or cycle was under way.
    int settingsInsideWork = 0;
    // Steps (start steps included) since the count was last cleared.
    int steps = 0;
    bool startUnderWay = false;
    bool cycleUnderWay = false;
    // Steps of the last cycle begun, as the engine announced them.
    int lastCycleSteps = 0;

    int ProcessFirst(float** in, int numFrames, float** out) noexcept override;
    int BeginFirst(float** in, int numFrames) noexcept override;
    int ProcessFirstStep() noexcept override;
    int EndFirst(float** out) noexcept override;
    int GetLatency() noexcept override { return inner->GetLatency(); }
    int ProcessFirstPreRoll(float** in, int numFrames, float** out, int mode) noexcept override
    {
        return inner->ProcessFirstPreRoll(in, numFrames, out, mode);
    }
    int ProcessStep() noexcept override;
    int SetInput(float** in, int numFrames) noexcept override;
    int GetOutput(float** out) noexcept override;
    int GetNumOfProcessSteps() noexcept override;
    int GetNumOfOutputFrames() noexcept override { return inner->GetNumOfOutputFrames(); }
    int GetInitialFramesNeeded() noexcept override { return inner->GetInitialFramesNeeded(); }
    int GetFramesNeeded() noexcept override { return inner->GetFramesNeeded(); }
    int GetMaxFramesNeeded() noexcept override { return inner->GetMaxFramesNeeded(); }
    int SetStretchPitchFactor(float& stretch, float pitch, bool smooth) noexcept override;
    int SetStretchPitchFactor(float stretch, float& pitch, bool smooth) noexcept override;
    int Reset() noexcept override;
    int64_t GetInputPosition() noexcept override { return inner->GetInputPosition(); }
    int FlushBuffer(float** out) noexcept override { return inner->FlushBuffer(out); }
    int SetIndependentChannels(int independent) noexcept override { return inner->SetIndependentChannels(independent); }
    int SetActiveChannels(int channels) noexcept override { return inner->SetActiveChannels(channels); }
    int SetFormantFactor(float factor) noexcept override;
    int SetEnvelopeOrder(int order) noexcept override;
    int SetFreeze(bool freeze, bool keepAnalysing) noexcept override;
    int SetStretchToPosition(int64_t inputPos, int64_t outputPos, float& pitch, bool flag) noexcept override
    {
        return inner->SetStretchToPosition(inputPos, outputPos, pitch, flag);
    }
    int64_t GetPositions(int64_t* in, int64_t* out) noexcept override { return inner->GetPositions(in, out); }
    bool IsSyncPositionReached() noexcept override { return inner->IsSyncPositionReached(); }

private:
    void note(Setting::Kind kind, float value, bool flag);

    CTessalineProV3DirectIf* inner;
};

// Makes library engines of one mode behind a recorder and remembers the last one (owned by
// the pitcher).
struct RecordingEngineFactory
{
    explicit RecordingEngineFactory(int mode) : mode(mode) {}
    int mode;
    RecordingEngine* last = nullptr;
    EngineFactory make();
};

} // namespace TessalinePitchV2::test
