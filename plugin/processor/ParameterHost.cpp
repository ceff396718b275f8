#include "processor/ParameterHost.h"

#include <cmath>

namespace TessalinePitchV2
{

double ParameterHost::getCurrentSampleRate() noexcept
{
    // The framework reports 0 until the host has prepared the processor.
    const auto sr = getAudioProcessor().getSampleRate();
    return std::isfinite(sr) && sr > 0.0 ? sr : 44100.0;
}

} // namespace TessalinePitchV2
