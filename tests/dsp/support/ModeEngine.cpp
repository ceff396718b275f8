/*
 * Creates engines through the factory and destroys them with the fixture. Core() casts the
 * interface to CTessalineProV3Direct and follows its wrapper to the core; HybridEngine casts that
 * core further to CTessalineProCore.
 */
#include "support/ModeEngine.h"

#include "engine/CTessalineProV3Direct.h"
#include "hybrid/CTessalineProCore.h"

ModeEngine::ModeEngine(int mode, int channels, float sampleRate, float minFactor)
{
    // result keeps the factory's status for the test to check.
    result = CTessalineProV3DirectIf::CreateInstance(&engine, channels, sampleRate, mode, minFactor);
}

ModeEngine::~ModeEngine()
{
    CTessalineProV3DirectIf::DestroyInstance(engine);
}

CTessalineCoreBase& ModeEngine::Core()
{
    return *static_cast<CTessalineProV3Direct*>(engine)->GetWrapper().GetCore();
}

CTessalineProCore& HybridEngine::Core()
{
    return static_cast<CTessalineProCore&>(ModeEngine::Core());
}

const char* ModeName(int mode)
{
    switch (mode)
    {
    case kVntEnginePhaseVocoder:
        return "vocoder";
    case kVntEngineMobile:
        return "mobile";
    default:
        // Every mode other than the two named ones reads as hybrid.
        return "hybrid";
    }
}
