#include "support/TestParameterHost.h"

namespace TessalinePitchV2::test
{

TestParameterHost::TestParameterHost()
    : juce::AudioProcessor(BusesProperties()
                               .withInput("Main", juce::AudioChannelSet::stereo())
                               .withOutput("Main", juce::AudioChannelSet::stereo()))
{
}

} // namespace TessalinePitchV2::test
