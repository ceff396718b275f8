#pragma once
// Drives a TessalinePluginV2 in-process as a host would: prepared with a layout, fed in
// fixed blocks with MIDI, its output collected. The stand-in engine (output = input delayed
// by its latency, scaled by the pitch factor) makes the processor's own work exact to check.

#include <memory>
#include <vector>

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include "processor/TessalinePluginV2.h"
#include "support/TestEngine.h"

namespace TessalinePitchV2::test
{

// The stand-in engine's pitcher latency: engine latency 700 plus twice 1024.
inline constexpr int testLatency = 700 + 2 * 1024;

class ProcessorTest : public ::testing::Test
{
protected:
    ProcessorTest();

    // A processor on the stand-in engine, prepared at rate with this layout and block size.
    std::unique_ptr<TessalinePluginV2> makePrepared(double rate = 44100.0, int maxBlock = 512,
                                                    const juce::AudioChannelSet& set = juce::AudioChannelSet::stereo());

    // Runs input (one vector per channel) through in blocks of blockSize; midiAt maps a
    // sample position to an event added to the block that holds it.
    std::vector<std::vector<float>> run(TessalinePluginV2& p, const std::vector<std::vector<float>>& input,
                                        int blockSize, bool bypassed = false,
                                        const std::vector<std::pair<int, juce::MidiMessage>>& midi = {});

    static void setParameter(TessalinePluginV2& p, int definitionIndex, float value);
    static float getParameter(TessalinePluginV2& p, int definitionIndex);

    juce::ScopedJuceInitialiser_GUI juce;
    TestEngineFactory engines;
};

} // namespace TessalinePitchV2::test
