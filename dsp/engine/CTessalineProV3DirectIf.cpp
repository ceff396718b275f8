// The engine factory: validates the request, builds the core for the mode and wraps it.

#include "engine/CTessalineProV3DirectIf.h"

#include <cmath>
#include <memory>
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
// The core for a mode; a new core plugs in as one more case. Throws std::bad_alloc.
std::unique_ptr<CTessalineCoreBase> CreateCore(int mode, int channels, float sampleRate, float minFactor)
{
    switch (mode)
    {
    case kVntEnginePhaseVocoder:
        return std::make_unique<CTessalineEffV3Core>(channels, sampleRate, minFactor);
    case kVntEngineMobile:
        return std::make_unique<CTessalineEffV3mobileCore>(channels, sampleRate, minFactor);
    default: // the hybrid core serves mode 0 and every unknown mode
        return std::make_unique<CTessalineProCore>(channels, sampleRate, minFactor);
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
    if (channels < 1 || channels > kVntMaxChannels)
        return kVntChannelsOutOfRange;
    if (!(minFactor > 0.0f && std::isfinite(minFactor)) || out == nullptr)
        return kVntInvalidArgument;

    *out = nullptr;
    std::unique_ptr<CTessalineCoreBase> core;
    try
    {
        core = CreateCore(mode, channels, sampleRate, minFactor);
    }
    catch (const std::bad_alloc&)
    {
        return kVntOutOfMemory;
    }
    return CTessalineProV3Direct::CreateAroundCore(out, std::move(core), channels, minFactor);
}

int CTessalineProV3DirectIf::DestroyInstance(CTessalineProV3DirectIf* engine)
{
    // Every part is held by an owner that frees it.
    delete engine;
    return kVntOk;
}
