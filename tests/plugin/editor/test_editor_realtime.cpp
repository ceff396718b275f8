// With an editor open, the audio thread still allocates nothing and locks nothing: host
// automation runs parameter setters on that thread outside blocks too, and their change
// messages wait for the processor's message-thread timer.

#include <cmath>
#include <thread>

#include "EditorTestSupport.h"
#include "support/ThreadCallCounter.h"

namespace TessalinePitchV2::test
{
namespace
{
struct ChangeCounter : juce::ChangeListener
{
    void changeListenerCallback(juce::ChangeBroadcaster*) override { ++messages; }
    int messages = 0;
};

TEST_F(EditorTest, AudioThreadSettersAndBlocksPostNothing)
{
    if (!vnt::test::callCountingAvailable())
        GTEST_SKIP() << "the calls cannot be counted in this build";
    processor->prepareToPlay(44100.0, 512);
    ASSERT_TRUE(processor->getPitcher()->hasEngine());
    pump(100);
    ChangeCounter counter;
    processor->addChangeListener(&counter);

    vnt::test::ThreadCalls calls;
    std::thread audio(
        [this, &calls]
        {
            juce::AudioBuffer<float> buffer(2, 512);
            juce::MidiBuffer midi;
            midi.ensureSize(256);
            for (int block = 0; block < 200; ++block)
            {
                for (int c = 0; c < 2; ++c)
                    for (int i = 0; i < 512; ++i)
                        buffer.setSample(c, i, 0.3f * std::sin(0.05f * float(block * 512 + i)));
                vnt::test::startCountingCalls();
                // Automation as hosts deliver it: setters on the audio thread before the block.
                parameter(pitchDefinition).setValue(0.4f + 0.001f * float(block % 50));
                parameter(timbreDefinition).setValue(0.45f);
                parameter(voicingDefinition).setValue(0.2f + 0.001f * float(block % 20));
                parameter(dimensionLinkDefinition).setValue(block % 2 == 0 ? 0.0f : 1.0f);
                processor->processBlock(buffer, midi);
                const auto blockCalls = vnt::test::stopCountingCalls();
                calls.allocations += blockCalls.allocations;
                calls.frees += blockCalls.frees;
                calls.locks += blockCalls.locks;
            }
        });
    audio.join();
    // Posting a message would allocate and lock the message queue.
    EXPECT_EQ(calls.allocations, 0);
    EXPECT_EQ(calls.frees, 0);
    EXPECT_EQ(calls.locks, 0);

    // The changes still reach the editor's controls, from the message thread.
    EXPECT_TRUE(vnttest::XInput(pump).waitFor([&] { return counter.messages > 0; }));
    auto& bar = editor->getFootPanel().getVoicingSlider().getSlider();
    const double voicing = parameter(voicingDefinition).getValue();
    EXPECT_TRUE(vnttest::XInput(pump).waitFor([&] { return std::abs(bar.getValue() - voicing) < 1e-3; }));
    processor->removeChangeListener(&counter);
}

} // namespace
} // namespace TessalinePitchV2::test
