/*
 * Decides which main-bus layouts the processor accepts and gives each AAX input/output channel
 * pair its plug-in id. The accepted sets are built once into a static list that
 * isSupportedBusesLayout searches. aaxPluginIdFor adds the row from aaxConfigurationRow to a
 * four-character base.
 */
#include "processor/TessalineBusLayouts.h"

namespace TessalinePitchV2
{

namespace
{
// addIfNotAlreadyThere drops any set that more than one of the three sources below yields.
juce::Array<juce::AudioChannelSet> makeSupportedSets()
{
    juce::Array<juce::AudioChannelSet> sets;
    for (int n = 1; n <= 8; ++n)
        for (const auto& set : juce::AudioChannelSet::channelSetsWithNumberOfChannels(n))
            if (!set.isDiscreteLayout())
                sets.addIfNotAlreadyThere(set);
    for (const auto& set : { juce::AudioChannelSet::createLCRS(), juce::AudioChannelSet::create6point0(),
                             juce::AudioChannelSet::create6point1(), juce::AudioChannelSet::create7point0SDDS(),
                             juce::AudioChannelSet::create7point1SDDS(), juce::AudioChannelSet::create7point0point2(),
                             juce::AudioChannelSet::create7point1point2() })
        sets.addIfNotAlreadyThere(set);
    constexpr int highestAmbisonicOrder = 5;
    // Order 5 has (5 + 1)^2 = 36 channels, so changing either value without the other stops the
    // build.
    static_assert((highestAmbisonicOrder + 1) * (highestAmbisonicOrder + 1) == maxLayoutChannels);
    for (int order = 0; order <= highestAmbisonicOrder; ++order)
        sets.addIfNotAlreadyThere(juce::AudioChannelSet::ambisonic(order));
    return sets;
}
} // namespace

bool isSupportedBusesLayout(const juce::AudioProcessor::BusesLayout& layouts)
{
    static const auto supported = makeSupportedSets();
    const auto in = layouts.getMainInputChannelSet();
    // Only equal sets pass: a mono input with a stereo output is refused, even though both sets
    // are listed.
    return in == layouts.getMainOutputChannelSet() && supported.contains(in);
}

int aaxConfigurationRow(int inputChannels, int outputChannels) noexcept
{
    if (outputChannels < 1 || outputChannels > inputChannels || inputChannels > 8)
        return -1;
    // Rows for inputs 1..n-1 come first: 1 + 2 + ... + (n-1) of them.
    const int before = (inputChannels - 1) * inputChannels / 2;
    // For example, (3,1) gives before = 3, plus 3 - 1, which is row 5.
    return before + (inputChannels - outputChannels);
}

std::optional<juce::int32> aaxPluginIdFor(int inputChannels, int outputChannels, bool forAudioSuite) noexcept
{
    const int row = aaxConfigurationRow(inputChannels, outputChannels);
    if (row < 0)
        return std::nullopt;
    // Adding the row, at most 35 for (8,1), changes only the low byte.
    const auto base = juce::uint32(forAudioSuite ? 'j' << 24 | 'y' << 16 | 'a' << 8 | 'a'
                                                 : 'j' << 24 | 'c' << 16 | 'a' << 8 | 'a');
    return juce::int32(base + juce::uint32(row));
}

} // namespace TessalinePitchV2
