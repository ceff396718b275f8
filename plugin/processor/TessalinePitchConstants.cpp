/*
 * Builds the path of the user manual PDF inside the plug-in's folder under the common application
 * data directory.
 */
#include "processor/TessalinePitchConstants.h"

namespace TessalinePitchV2
{

juce::File makeLocalManualFile()
{
    return juce::File::getSpecialLocation(juce::File::commonApplicationDataDirectory)
        .getChildFile("vantor")
        .getChildFile(pluginName)
        .getChildFile(pluginName + " User Manual.pdf");
}

} // namespace TessalinePitchV2
