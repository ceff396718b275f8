#pragma once
// The channel layouts the processor offers its host, and the AAX plug-in id of each main-bus
// configuration. Threads: any; no state.

#include <juce_audio_processors/juce_audio_processors.h>

namespace TessalinePitchV2
{

// The most channels of a layout the processor offers: an ambisonic set of order 5, (5 + 1)^2.
inline constexpr int maxLayoutChannels = 36;

// True when the main input's set equals the main output's and is a named set of 1 to 8
// channels, one of the wider surround sets (LCRS, 6.0, 6.1, 7.0/7.1 SDDS, 7.0.2, 7.1.2) or an
// ambisonic set of order 0 to 5 (up to 36 channels).
bool isSupportedBusesLayout(const juce::AudioProcessor::BusesLayout& layouts);

// The AAX module's identity (the AAX target of a platform with the AAX SDK takes these).
struct AaxIdentity
{
    const char* effectIdentifier;
    const char* manufacturer;
    const char* pluginName;
    const char* packageName;
    const char* version;
    const char* category;
    juce::int32 manufacturerId;
    juce::int32 productId;
};

inline constexpr AaxIdentity aaxIdentity{
    "com.vantor.TessalinePitchV2", "vantor", "TessalinePitchV2", "TessalinePitchV2", "2.2.0", "PitchShift",
    juce::int32('V' << 24 | 'a' << 16 | 'n' << 8 | 't'), juce::int32('T' << 24 | 'P' << 16 | 'V' << 8 | '2'),
};

// The 36 (input, output) channel pairs with 1 <= output <= input <= 8, in the order
// (1,1), (2,2), (2,1), (3,3), (3,2), (3,1) ... (8,1); -1 for any other pair.
int aaxConfigurationRow(int inputChannels, int outputChannels) noexcept;

// 'jcaa' + row natively, 'jyaa' + row for AudioSuite; nothing for a pair outside the table.
std::optional<juce::int32> aaxPluginIdFor(int inputChannels, int outputChannels, bool forAudioSuite) noexcept;

} // namespace TessalinePitchV2
