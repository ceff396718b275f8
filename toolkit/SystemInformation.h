#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace vantor
{

class BasePeer;

/** The system report: an XML element "SystemInfo" with the framework, system, processor, product
    and, for a plug-in, host details, as text with the XML declaration and "\r\n" line breaks.
    processor may be null. Message thread. */
juce::String systemInformation (const juce::String& productName, const juce::String& version,
                                const juce::AudioProcessor* processor);

/** The report's name for a plug-in wrapper type. */
juce::String getWrapperTypeName (juce::AudioProcessor::WrapperType type);

juce::String getHostApplicationPath();

/** Copies the report for the peer's processor to the system clipboard and reads it back:
    true when the clipboard holds it (compared without regard to case). */
bool copySystemInfoToClipboard (const juce::String& productName, const juce::String& version, BasePeer& peer);

} // namespace vantor
