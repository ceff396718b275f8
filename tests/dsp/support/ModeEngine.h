#pragma once
// An engine of one factory mode for a test: made by the factory, destroyed with the fixture.
// `result` is the factory's answer; Core() reaches the engine's core.

#include "engine/CTessalineProV3DirectIf.h"

class CTessalineCoreBase;
class CTessalineProCore;

struct ModeEngine
{
    ModeEngine(int mode, int channels, float sampleRate = 44100.0f, float minFactor = 0.1f);
    ~ModeEngine();
    ModeEngine(const ModeEngine&) = delete;
    ModeEngine& operator=(const ModeEngine&) = delete;

    CTessalineProV3DirectIf* operator->() { return engine; }
    CTessalineCoreBase& Core();

    int result = -1;
    CTessalineProV3DirectIf* engine = nullptr;
};

// An engine of one fixed mode, for the tests of that mode.
template <int Mode>
struct EngineOfMode : ModeEngine
{
    explicit EngineOfMode(int channels, float sampleRate = 44100.0f, float minFactor = 0.1f)
        : ModeEngine(Mode, channels, sampleRate, minFactor)
    {
    }
};

// The hybrid engine (mode 0 or any unknown mode), with its own core type.
struct HybridEngine : ModeEngine
{
    explicit HybridEngine(int channels, float sampleRate = 44100.0f, int mode = kVntEngineHybrid,
                          float minFactor = 0.1f)
        : ModeEngine(mode, channels, sampleRate, minFactor)
    {
    }
    CTessalineProCore& Core();
};

// The mode's name for test output: "hybrid", "vocoder" or "mobile".
const char* ModeName(int mode);
