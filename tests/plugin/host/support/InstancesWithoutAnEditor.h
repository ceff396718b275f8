// What a host that scans the bundle, loads a session or validates it does without ever
// showing an editor: the library loaded, instances made, described, prepared, run, their state
// saved and loaded and destroyed, through the framework's VST3 hosting and through the raw
// interfaces as Ardour drives them. Each round ends with every instance gone, so a later round
// meets whatever the bundle's framework made anew after its last instance.
#pragma once

#include <cmath>

#include <gtest/gtest.h>

#include "DirectComponent.h"
#include "MessagePump.h"
#include "PluginHost.h"

namespace vnthost
{
inline void processSomeStereo(juce::AudioPluginInstance& plugin)
{
    plugin.setPlayConfigDetails(2, 2, 44100.0, 512);
    plugin.prepareToPlay(44100.0, 512);
    juce::AudioBuffer<float> buffer(2, 512);
    juce::MidiBuffer midi;
    for (int b = 0; b < 20; ++b)
    {
        for (int i = 0; i < 512; ++i)
            buffer.setSample(0, i, 0.3f * float(std::sin(0.03 * (b * 512 + i))));
        buffer.copyFrom(1, 0, buffer, 0, 0, 512);
        plugin.processBlock(buffer, midi);
    }
    plugin.releaseResources();
}

// Call with ASSERT_NO_FATAL_FAILURE.
inline void useInstancesWithoutAnEditor(const juce::String& bundle, int rounds)
{
    for (int round = 0; round < rounds; ++round)
    {
        SCOPED_TRACE(round);
        juce::String error;
        auto first = LoadPlugin(bundle, 44100.0, 512, error);
        ASSERT_NE(first, nullptr) << error;
        auto second = LoadPlugin(bundle, 48000.0, 256, error);
        ASSERT_NE(second, nullptr) << error;
        processSomeStereo(*first);
        juce::MemoryBlock state;
        first->getStateInformation(state);
        second->setStateInformation(state.getData(), int(state.getSize()));
        first.reset();
        second.reset();
        vnttest::pumpMessages(50);

        DirectComponent direct(bundle);
        ASSERT_TRUE(direct.getError().isEmpty()) << direct.getError();
        EXPECT_TRUE(direct.insert(44100.0, 128, true));
    }
    vnttest::pumpMessages(100);
}
} // namespace vnthost
