#pragma once
// The state of the bundle as a host keeps it (JUCE's VST3 hosting): the host's own block with
// the component's chunk inside it as base64, and the plug-in's settings element in that chunk
// (the values the processor holds, whatever the host has cached).

#include <cstring>
#include <memory>

#include <juce_audio_processors/juce_audio_processors.h>

namespace vnt::bundle
{

inline juce::MemoryBlock hostStateOf(juce::AudioPluginInstance& p)
{
    juce::MemoryBlock block;
    p.getStateInformation(block);
    return block;
}

// The component's own chunk inside the host's state.
inline juce::MemoryBlock componentChunkOf(juce::AudioPluginInstance& p)
{
    const auto state = hostStateOf(p);
    const auto host = juce::AudioProcessor::getXmlFromBinary(state.getData(), int(state.getSize()));
    juce::MemoryBlock component;
    if (host != nullptr && host->getChildByName("IComponent") != nullptr)
        component.fromBase64Encoding(host->getChildByName("IComponent")->getAllSubText());
    return component;
}

// Hands chunk to the component's setState, as a host restoring a project does.
inline void setComponentChunk(juce::AudioPluginInstance& p, const juce::MemoryBlock& chunk)
{
    juce::XmlElement state("VST3PluginState");
    state.createNewChildElement("IComponent")->addTextElement(chunk.toBase64Encoding());
    juce::MemoryBlock hostState;
    juce::AudioProcessor::copyXmlToBinary(state, hostState);
    p.setStateInformation(hostState.getData(), int(hostState.getSize()));
}

// Where the settings' binary XML starts inside a component chunk (0 when it holds none).
inline size_t findSettings(const juce::MemoryBlock& chunk)
{
    const auto* bytes = static_cast<const char*>(chunk.getData());
    for (size_t i = 0; i + 8 < chunk.getSize(); ++i)
        if (std::memcmp(bytes + i, "VC2!", 4) == 0)
            return i;
    return 0;
}

// The plug-in's settings element, or null.
inline std::unique_ptr<juce::XmlElement> settingsOf(juce::AudioPluginInstance& p)
{
    const auto component = componentChunkOf(p);
    const auto at = findSettings(component);
    if (component.getSize() < at + 9)
        return nullptr;
    return juce::AudioProcessor::getXmlFromBinary(static_cast<const char*>(component.getData()) + at,
                                                  int(component.getSize() - at));
}

} // namespace vnt::bundle
