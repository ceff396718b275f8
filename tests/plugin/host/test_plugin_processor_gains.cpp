// Gain and delay changes never step the output: at a switch of DryWet, Feedback or the
// feedback delay, the largest step between neighbouring output samples stays within twice
// the largest step of the same signal without the switch (before and after settings).

#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "processor/TessalinePluginV2.h"
#include "vntResult.h"

namespace
{
using namespace TessalinePitchV2;

struct Switch
{
    const char* name;
    int parameter;
    float from;
    float to;
    float feedback; // the Feedback parameter while another one switches
};

constexpr int rate = 44100;
constexpr int block = 512;
constexpr int length = 2 * rate / block * block;
constexpr int switchAt = 3 * rate / 2 / block * block;
constexpr int settled = rate / 2;

// The output of channel 0 for a 220 Hz tone at pitch factor about 1.414; the parameter is at
// `before` until switchAt, then at `after`.
std::vector<float> render(const Switch& s, float before, float after)
{
    TessalinePluginV2 p;
    p.findParameterByIndex(pitchDefinition.index)->setValue(0.75f);
    p.findParameterByIndex(feedbackDefinition.index)->setValue(s.feedback);
    p.findParameterByIndex(s.parameter)->setValue(before);
    p.prepareToPlay(double(rate), block);
    EXPECT_TRUE(p.getPitcher()->hasEngine());
    std::vector<float> y(static_cast<size_t>(length));
    juce::AudioBuffer<float> buffer(2, block);
    juce::MidiBuffer midi;
    for (int start = 0; start < length; start += block)
    {
        if (start == switchAt)
            p.findParameterByIndex(s.parameter)->setValue(after);
        for (int i = 0; i < block; ++i)
        {
            const float x = 0.3f * float(std::sin(2.0 * juce::MathConstants<double>::pi * 220.0 * (start + i) / rate));
            buffer.setSample(0, i, x);
            buffer.setSample(1, i, x);
        }
        p.processBlock(buffer, midi);
        std::copy_n(buffer.getReadPointer(0), block, y.data() + start);
    }
    return y;
}

float largestStep(const std::vector<float>& y)
{
    float step = 0.0f;
    for (size_t i = size_t(settled) + 1; i < y.size(); ++i)
        step = std::max(step, std::abs(y[i] - y[i - 1]));
    return step;
}
} // namespace

TEST(PluginProcessorGains, SwitchesDoNotStepTheOutput)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    const Switch cases[] = {
        { "DryWet 1 to 0", dryWetDefinition.index, 1.0f, 0.0f, 0.0f },
        { "DryWet 0 to 1", dryWetDefinition.index, 0.0f, 1.0f, 0.0f },
        { "Feedback 0 to 1", feedbackDefinition.index, 0.0f, 1.0f, 0.0f },
        { "Feedback 0.9 to 0", feedbackDefinition.index, 0.9f, 0.0f, 0.0f },
        { "FeedbackDelay 0.2 to 0.7", feedbackDelayDefinition.index, 0.2f, 0.7f, 0.7f },
    };
    for (const auto& s : cases)
    {
        SCOPED_TRACE(s.name);
        const float own = std::max(largestStep(render(s, s.from, s.from)), largestStep(render(s, s.to, s.to)));
        ASSERT_GT(own, 0.0f);
        const float switched = largestStep(render(s, s.from, s.to));
        EXPECT_LE(switched, 2.0f * own) << "own step " << own;
    }
}
