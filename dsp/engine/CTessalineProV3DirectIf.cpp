// The engine factory: validates the request, builds the core for the mode and wraps it.

#include "engine/CTessalineProV3DirectIf.h"

#include <cmath>
#include <new>

#include "engine/CTessalineCoreBase.h"
#include "engine/CTessalineEffV3Core.h"
#include "engine/CTessalineProV3Direct.h"
#include "hybrid/CTessalineProCore.h"
#include "mobile/CTessalineEffV3mobileCore.h"
#include "vector/VectorOps.h"
#include "vntResult.h"

namespace
{
// The core for a mode. Modes without a core in this build answer kVntNotPossibleYet; a new
// core plugs in as one more case. Throws std::bad_alloc.
int CreateCore(int mode, int channels, float sampleRate, float minFactor, CTessalineCoreBase** core)
{
    *core = nullptr;
    switch (mode)
    {
    case kVntEnginePhaseVocoder:
        *core = new CTessalineEffV3Core(channels, sampleRate, minFactor);
        return kVntOk;
    case kVntEngineMobile:
        *core = new CTessalineEffV3mobileCore(channels, sampleRate, minFactor);
        return kVntOk;
    default: // the hybrid core serves mode 0 and every unknown mode
        *core = new CTessalineProCore(channels, sampleRate, minFactor);
        return kVntOk;
    }
}
} // namespace

int CTessalineProV3DirectIf::CreateInstance(CTessalineProV3DirectIf** out, int channels, float sampleRate,
                                            int mode, float minFactor)
{
    vntfInitVectorOps(-1);
    // Written as positive checks so that a NaN fails them.
    if (!(sampleRate >= 8000.0f && sampleRate <= 384000.0f))
        return kVntSampleRateOutOfRange;
    if (channels < 1 || channels > 48)
        return kVntChannelsOutOfRange;
    if (!(minFactor > 0.0f && std::isfinite(minFactor)) || out == nullptr)
        return kVntInvalidArgument;

    *out = nullptr;
    CTessalineCoreBase* core = nullptr;
    try
    {
        const int result = CreateCore(mode, channels, sampleRate, minFactor, &core);
        if (result != kVntOk)
            return result;
    }
    catch (const std::bad_alloc&)
    {
        return kVntOutOfMemory;
    }
    return CTessalineProV3Direct::CreateAroundCore(out, core, channels, minFactor);
}

int CTessalineProV3DirectIf::DestroyInstance(CTessalineProV3DirectIf* engine)
{
    if (engine == nullptr)
        return kVntOk;
    if (auto* direct = dynamic_cast<CTessalineProV3Direct*>(engine))
        direct->FreeMemory();
    delete engine;
    return kVntOk;
}
