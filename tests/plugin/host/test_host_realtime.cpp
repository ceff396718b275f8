// The built bundle's audio path asks nothing of the C library: loaded through the framework's
// VST3 hosting with its editor open, it runs on a freshly made processing thread at common
// rates and block sizes while the host automates every parameter through the VST3 parameter
// changes and plays MIDI notes and pitch bend. Every allocation, free, lock and write the
// bundle makes on that thread in a block is counted (a mutex only tried is counted apart: it
// never waits; the host's own work in the block, such as its event list, is left out) (the counting functions are
// exported by this program, so the loaded bundle's calls reach them).

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <thread>

#include <gtest/gtest.h>

#include "MessagePump.h"
#include "PluginHost.h"
#include "XTestDriver.h"
#include "support/ThreadCallCounter.h"

namespace
{
using vnttest::pumpMessages;
const juce::String bundle{ VNT_VST3_BUNDLE };
constexpr int maxBlock = 4096;

// The host's window holding the plug-in's view, as a workstation shows an open editor.
class HostWindow : public juce::Component
{
public:
    explicit HostWindow(juce::AudioProcessorEditor* e) : editor(e)
    {
        addAndMakeVisible(*editor);
        setBounds(50, 50, editor->getWidth(), editor->getHeight());
        addToDesktop(juce::ComponentPeer::windowIsTemporary);
        setVisible(true);
    }

private:
    std::unique_ptr<juce::AudioProcessorEditor> editor;
};

struct Totals
{
    int blocks = 0;
    vnt::test::ThreadCalls calls;
};

// Runs the blocks of one block size on a thread of its own, as a host's new audio thread.
Totals runOnFreshThread(juce::AudioPluginInstance& plugin, double rate, int blockSize, int& automationStep)
{
    Totals totals;
    std::atomic<bool> done{ false };
    const int blocks = std::max(12, int(0.4 * rate) / blockSize);
    std::thread audio(
        [&]
        {
            juce::AudioBuffer<float> buffer(2, maxBlock);
            juce::MidiBuffer midi;
            midi.ensureSize(256);
            const auto& parameters = plugin.getParameters();
            double phase = 0.0;
            for (int b = 0; b < blocks; ++b)
            {
                buffer.setSize(2, blockSize, false, false, true);
                for (int i = 0; i < blockSize; ++i)
                {
                    phase += 220.0 / rate;
                    const float x = 0.3f * float(std::sin(2.0 * juce::MathConstants<double>::pi * phase));
                    buffer.setSample(0, i, x);
                    buffer.setSample(1, i, 0.8f * x);
                }
                // Host automation: a new value for every parameter (the bypass included),
                // handed to the plug-in with the block's parameter changes.
                ++automationStep;
                for (int k = 0; k < parameters.size(); ++k)
                {
                    const float v = 0.5f + 0.45f * float(std::sin(0.37 * automationStep + 1.3 * k));
                    const bool bypass = parameters[k]->getName(64).containsIgnoreCase("bypass");
                    parameters[k]->setValue(bypass ? float(b % 5 == 4) : v);
                }
                midi.clear();
                if (b % 4 == 0)
                    midi.addEvent(juce::MidiMessage::noteOn(1, 48 + (b * 7) % 25, juce::uint8(100)), 0);
                if (b % 4 == 1)
                    midi.addEvent(juce::MidiMessage::pitchWheel(1, (b * 2731) % 16384), blockSize / 2);
                if (b % 4 == 2)
                    midi.addEvent(juce::MidiMessage::noteOff(1, 48 + ((b - 2) * 7) % 25), blockSize - 1);

                vnt::test::startCountingCalls(vnt::test::CallOrigin::loadedModules);
                plugin.processBlock(buffer, midi);
                const auto calls = vnt::test::stopCountingCalls();
                totals.calls.allocations += calls.allocations;
                totals.calls.frees += calls.frees;
                totals.calls.locks += calls.locks;
                totals.calls.tryLocks += calls.tryLocks;
                totals.calls.writes += calls.writes;
                ++totals.blocks;
            }
            done = true;
        });
    // The message thread keeps running meanwhile: the editor, the timers, the host's
    // parameter dispatch.
    while (!done)
        pumpMessages(5);
    audio.join();
    return totals;
}
} // namespace

TEST(HostRealtime, ProcessingAllocatesNothingAndTakesNoLock)
{
    if (!vnt::test::callCountingAvailable())
        GTEST_SKIP() << "the sanitizer owns the allocator";
    // A display of its own that keeps the window manager's atoms the framework expects.
    const vnttest::PrivateXServer server;
    ASSERT_TRUE(server.isRunning()) << "Xvfb did not start";
    const juce::ScopedJuceInitialiser_GUI juce;
    for (double rate : { 44100.0, 48000.0, 96000.0 })
    {
        SCOPED_TRACE(rate);
        juce::String error;
        auto plugin = vnthost::LoadPlugin(bundle, rate, maxBlock, error);
        ASSERT_NE(plugin, nullptr) << error;
        ASSERT_GE(plugin->getParameters().size(), 10);
        auto window = std::make_unique<HostWindow>(plugin->createEditorIfNeeded());
        plugin->setPlayConfigDetails(2, 2, rate, maxBlock);
        plugin->prepareToPlay(rate, maxBlock);
        pumpMessages(100);

        int automationStep = 0;
        for (int blockSize : { 32, 64, 100, 128, 256, 512, 1000, 1024, 2048, 4096 })
        {
            SCOPED_TRACE(blockSize);
            const auto totals = runOnFreshThread(*plugin, rate, blockSize, automationStep);
            EXPECT_GE(totals.blocks, 12);
            EXPECT_EQ(totals.calls.allocations, 0);
            EXPECT_EQ(totals.calls.frees, 0);
            EXPECT_EQ(totals.calls.locks, 0);
            // The wrapper tries the processor's callback lock once a block and never waits.
            EXPECT_LE(totals.calls.tryLocks, totals.blocks);
            EXPECT_EQ(totals.calls.writes, 0);
        }
        plugin->releaseResources();
        window.reset();
        pumpMessages(50);
        plugin.reset();
        pumpMessages(50);
    }
}
