#include "support/ProcessorFixture.h"

#include <algorithm>

namespace TessalinePitchV2::test
{

ProcessorTest::ProcessorTest() = default;

std::unique_ptr<TessalinePluginV2> ProcessorTest::makePrepared(double rate, int maxBlock,
                                                              const juce::AudioChannelSet& set)
{
    auto p = std::make_unique<TessalinePluginV2>(engines.make());
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add(set);
    layout.outputBuses.add(set);
    // A refused layout fails the test, but the processor is still prepared and returned.
    EXPECT_TRUE(p->setBusesLayout(layout)) << set.getDescription();
    p->prepareToPlay(rate, maxBlock);
    return p;
}

std::vector<std::vector<float>> ProcessorTest::run(TessalinePluginV2& p, const std::vector<std::vector<float>>& input,
                                                   int blockSize, bool bypassed,
                                                   const std::vector<std::pair<int, juce::MidiMessage>>& midi)
{
    const int channels = int(input.size());
    // Needs at least one channel; each channel is taken to be as long as the first.
    const int length = int(input[0].size());
    std::vector<std::vector<float>> output(size_t(channels), std::vector<float>(static_cast<size_t>(length)));
    juce::AudioBuffer<float> block(channels, blockSize);
    juce::MidiBuffer events;
    for (int start = 0; start < length; start += blockSize)
    {
        // The last block may be short: length 1000 with blockSize 512 gives 512, then 488.
        const int n = std::min(blockSize, length - start);
        block.setSize(channels, n, false, false, true);
        for (int c = 0; c < channels; ++c)
            std::copy_n(input[size_t(c)].data() + start, n, block.getWritePointer(c));
        events.clear();
        for (const auto& [at, message] : midi)
            if (at >= start && at < start + n)
                events.addEvent(message, at - start);
        {
            // Held as a host holds it while processing, so anything guarded by this lock waits.
            const juce::ScopedLock lock(p.getCallbackLock());
            if (bypassed)
                p.processBlockBypassed(block, events);
            else
                p.processBlock(block, events);
        }
        for (int c = 0; c < channels; ++c)
            std::copy_n(block.getReadPointer(c), n, output[size_t(c)].data() + start);
    }
    return output;
}

void ProcessorTest::setParameter(TessalinePluginV2& p, int definitionIndex, float value)
{
    auto* parameter = p.findParameterByIndex(definitionIndex);
    // A missing parameter fails the test and returns without setting anything.
    ASSERT_NE(parameter, nullptr);
    parameter->setValue(value);
}

float ProcessorTest::getParameter(TessalinePluginV2& p, int definitionIndex)
{
    auto* parameter = p.findParameterByIndex(definitionIndex);
    // -1 marks a missing parameter, outside the 0 to 1 range of a normalised value.
    return parameter != nullptr ? parameter->getValue() : -1.0f;
}

} // namespace TessalinePitchV2::test
