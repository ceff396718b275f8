// The framework's plug-in wrappers create each instance through this function.

#include "processor/TessalinePluginV2.h"

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new TessalinePitchV2::TessalinePluginV2();
}
