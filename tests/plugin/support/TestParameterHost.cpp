#include "support/TestParameterHost.h"

namespace TessalinePitchV2::test
{

TestParameterHost::TestParameterHost()
    : BareProcessor(BusesProperties()
                        .withInput("Main", juce::AudioChannelSet::stereo())
                        .withOutput("Main", juce::AudioChannelSet::stereo()))
{
    // A host that has prepared at the default rate.
    shared.sampleRateSet.store(true);
}

} // namespace TessalinePitchV2::test
