#pragma once
// A bare framework processor that hosts the plug-in's parameters for tests: it counts change
// messages and records where the feedback read positions were placed.

#include <vector>

#include "BareProcessor.h"
#include "processor/ParameterHost.h"
#include "processor/TessalineParameterSet.h"

namespace TessalinePitchV2::test
{

class TestParameterHost : public vnttest::BareProcessor, public ParameterHost
{
public:
    TestParameterHost();

    juce::AudioProcessor& getAudioProcessor() noexcept override { return *this; }
    void postChangeMessage() override { ++changeMessages; }
    ProcessorSharedValues& getSharedValues() noexcept override { return shared; }
    void setFeedbackReadPositions(float delaySamples) noexcept override { readPositions.push_back(delaySamples); }

    // Sets the sample rate, as a prepare does.
    void setSampleRate(double sampleRate)
    {
        setRateAndBufferSizeDetails(sampleRate, 512);
        shared.sampleRate.store(sampleRate);
        shared.sampleRateSet.store(true);
    }

    const juce::String getName() const override { return "Test"; }

    ProcessorSharedValues shared;
    int changeMessages = 0;
    std::vector<float> readPositions;
};

// A host with the ten parameters, built as the processor builds them.
struct HostWithParameters
{
    TestParameterHost host;
    TessalineParameterSet params{ host };
};

} // namespace TessalinePitchV2::test
