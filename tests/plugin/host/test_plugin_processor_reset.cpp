// A host's reset (stop, locate) forgets all audio: afterwards the processor's output for the
// same input equals a fresh instance's, sample for sample, with the shipped engine and the
// feedback loop running; the reset itself allocates nothing and the latency stays. A
// re-activation that the last preparation fits is a reset too. (Allocations are counted in
// tests of their own, skipped under the sanitizers, which own the allocator.)

#include <cmath>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "processor/TessalinePluginV2.h"
#include "support/ThreadCallCounter.h"
#include "vntResult.h"

namespace
{
using namespace TessalinePitchV2;

std::vector<float> tone(double frequency, int length, double rate = 44100.0)
{
    std::vector<float> x(static_cast<size_t>(length));
    for (int i = 0; i < length; ++i)
        x[size_t(i)] = 0.3f * float(std::sin(2.0 * juce::MathConstants<double>::pi * frequency * i / rate));
    return x;
}

// Plays x on both channels in blocks of `block`; returns channel 0 (channel 1 in `right`).
std::vector<float> play(TessalinePluginV2& p, const std::vector<float>& x, int block, std::vector<float>* right = nullptr)
{
    std::vector<float> y(x.size());
    if (right != nullptr)
        right->assign(x.size(), 0.0f);
    juce::AudioBuffer<float> buffer(2, block);
    juce::MidiBuffer midi;
    for (size_t start = 0; start < x.size(); start += size_t(block))
    {
        const int n = int(std::min(size_t(block), x.size() - start));
        buffer.setSize(2, n, false, false, true);
        for (int c = 0; c < 2; ++c)
            std::copy_n(x.data() + start, n, buffer.getWritePointer(c));
        p.processBlock(buffer, midi);
        std::copy_n(buffer.getReadPointer(0), n, y.data() + start);
        if (right != nullptr)
            std::copy_n(buffer.getReadPointer(1), n, right->data() + start);
    }
    return y;
}

// Plays x on a mono layout in blocks of `block`.
std::vector<float> playMono(TessalinePluginV2& p, const std::vector<float>& x, int block)
{
    std::vector<float> y(x.size());
    juce::AudioBuffer<float> buffer(1, block);
    juce::MidiBuffer midi;
    for (size_t start = 0; start < x.size(); start += size_t(block))
    {
        const int n = int(std::min(size_t(block), x.size() - start));
        buffer.setSize(1, n, false, false, true);
        std::copy_n(x.data() + start, n, buffer.getWritePointer(0));
        p.processBlock(buffer, midi);
        std::copy_n(buffer.getReadPointer(0), n, y.data() + start);
    }
    return y;
}

void configure(TessalinePluginV2& p)
{
    p.findParameterByIndex(pitchDefinition.index)->setValue(0.62f);
    p.findParameterByIndex(feedbackDefinition.index)->setValue(0.5f);
    p.findParameterByIndex(dryWetDefinition.index)->setValue(0.8f);
}
} // namespace

TEST(PluginProcessorReset, OutputAfterResetEqualsAFreshInstance)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    const int block = 512;
    TessalinePluginV2 used;
    configure(used);
    used.prepareToPlay(44100.0, block);
    ASSERT_TRUE(used.getPitcher()->hasEngine());
    const int latency = used.getLatencySamples();
    play(used, tone(330.0, 2 * 44100), block);
    used.reset();
    EXPECT_EQ(used.getLatencySamples(), latency);

    TessalinePluginV2 fresh;
    configure(fresh);
    fresh.prepareToPlay(44100.0, block);

    // A different tone, then silence long enough for every echo of the old audio to show.
    auto input = tone(220.0, 44100);
    input.resize(size_t(44100 * 4), 0.0f);
    std::vector<float> usedRight, freshRight;
    const auto a = play(used, input, block, &usedRight);
    const auto b = play(fresh, input, block, &freshRight);
    ASSERT_EQ(a.size(), b.size());
    int firstDifference = -1;
    for (size_t i = 0; i < a.size() && firstDifference < 0; ++i)
        if (a[i] != b[i] || usedRight[i] != freshRight[i])
            firstDifference = int(i);
    EXPECT_EQ(firstDifference, -1) << "the reset instance differs from sample " << firstDifference;
    // The comparison means something: the fresh instance's tone is there.
    float peak = 0.0f;
    for (float v : b)
        peak = std::max(peak, std::abs(v));
    EXPECT_GT(peak, 0.1f);
}

TEST(PluginProcessorReset, ResetAllocatesNothing)
{
    if (!vnt::test::callCountingAvailable())
        GTEST_SKIP() << "the sanitizer owns the allocator: no allocation is counted";
    const juce::ScopedJuceInitialiser_GUI juce;
    TessalinePluginV2 used;
    configure(used);
    used.prepareToPlay(44100.0, 512);
    play(used, tone(330.0, 44100), 512);
    vnt::test::startCountingCalls();
    used.reset();
    const auto calls = vnt::test::stopCountingCalls();
    EXPECT_EQ(calls.allocations, 0);
    EXPECT_EQ(calls.frees, 0);
}

namespace
{
juce::AudioProcessor::BusesLayout monoLayout()
{
    juce::AudioProcessor::BusesLayout mono;
    mono.inputBuses.add(juce::AudioChannelSet::mono());
    mono.outputBuses.add(juce::AudioChannelSet::mono());
    return mono;
}

// Prepared with stereo buses, released, given mono buses and prepared again on a thread of its
// own, as a host narrows the buses from its processing thread (Ardour, on a mono track); the
// calls that prepare makes, when they can be counted.
vnt::test::ThreadCalls narrow(TessalinePluginV2& p, int block, bool playFirst)
{
    p.prepareToPlay(44100.0, block);
    EXPECT_TRUE(p.getPitcher()->hasEngine());
    if (playFirst)
        play(p, tone(330.0, 44100), block);
    p.releaseResources();
    EXPECT_TRUE(p.setBusesLayout(monoLayout()));
    vnt::test::ThreadCalls calls;
    std::thread([&] {
        vnt::test::startCountingCalls();
        p.prepareToPlay(44100.0, block);
        calls = vnt::test::stopCountingCalls();
    }).join();
    return calls;
}

// The largest difference between the two outputs, and the fresh one's peak.
std::pair<float, float> compareWithAFreshMonoInstance(TessalinePluginV2& used, int block)
{
    TessalinePluginV2 fresh;
    configure(fresh);
    EXPECT_TRUE(fresh.setBusesLayout(monoLayout()));
    fresh.prepareToPlay(44100.0, block);
    auto input = tone(220.0, 44100);
    input.resize(size_t(44100 * 3), 0.0f);
    const auto a = playMono(used, input, block);
    const auto b = playMono(fresh, input, block);
    float peak = 0.0f, difference = 0.0f;
    for (size_t i = 0; i < b.size(); ++i)
    {
        peak = std::max(peak, std::abs(b[i]));
        difference = std::max(difference, std::abs(a[i] - b[i]));
    }
    return { difference, peak };
}
} // namespace

// A host that re-activates the plug-in with mono buses (Ardour does, on its processing
// thread, for a mono track, before its first block): the stereo preparation is kept and its
// engine runs the one channel, so the output is a fresh mono instance's, sample for sample,
// also when blocks have run before.
TEST(PluginProcessorReset, NarrowingToMonoRunsAsAFreshMonoInstance)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    const int block = 512;
    for (bool blocksFirst : { false, true })
    {
        SCOPED_TRACE(blocksFirst ? "after blocks" : "before the first block");
        TessalinePluginV2 used;
        configure(used);
        narrow(used, block, blocksFirst);
        ASSERT_NE(used.getPitcher(), nullptr);
        EXPECT_EQ(used.getPitcher()->getNumChannels(), 2);
        EXPECT_EQ(used.getPitcher()->getActiveChannels(), 1);
        const auto [difference, peak] = compareWithAFreshMonoInstance(used, block);
        EXPECT_GT(peak, 0.1f);
        EXPECT_EQ(difference, 0.0f);
    }
}

// The narrowing re-activation runs on the host's processing thread: before the first block and
// after blocks have run, it neither allocates nor frees.
TEST(PluginProcessorReset, NarrowingToMonoAllocatesNothing)
{
    if (!vnt::test::callCountingAvailable())
        GTEST_SKIP() << "the sanitizer owns the allocator: no allocation is counted";
    const juce::ScopedJuceInitialiser_GUI juce;
    for (bool blocksFirst : { false, true })
    {
        SCOPED_TRACE(blocksFirst ? "after blocks" : "before the first block");
        TessalinePluginV2 used;
        configure(used);
        const auto calls = narrow(used, 512, blocksFirst);
        EXPECT_EQ(calls.allocations, 0);
        EXPECT_EQ(calls.frees, 0);
        EXPECT_EQ(used.getPitcher()->getActiveChannels(), 1);
    }
}
