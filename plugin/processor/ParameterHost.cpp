#include "processor/ParameterHost.h"

#include <cmath>

namespace TessalinePitchV2
{

double ParameterHost::getCurrentSampleRate() noexcept
{
    // The processor's own copy: the framework's field is written by a prepare on another
    // thread without synchronisation.
    const auto sr = getSharedValues().sampleRate.load(std::memory_order_relaxed);
    return ProcessorSharedValues::isUsableSampleRate(sr) ? sr : ProcessorSharedValues::defaultSampleRate;
}

} // namespace TessalinePitchV2
