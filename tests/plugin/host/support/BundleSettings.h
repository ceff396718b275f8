#pragma once
// The plug-in's own settings as a loaded bundle holds them: the settings element of the
// component chunk inside the host's state (the values the processor holds, whatever the host
// has cached), or null when there is none.

#include <cstring>
#include <memory>

#include <juce_audio_processors/juce_audio_processors.h>

namespace vnttest
{
inline std::unique_ptr<juce::XmlElement> bundleSettingsOf(juce::AudioPluginInstance& p)
{
    juce::MemoryBlock state;
    p.getStateInformation(state);
    const auto host = juce::AudioProcessor::getXmlFromBinary(state.getData(), int(state.getSize()));
    if (host == nullptr || host->getChildByName("IComponent") == nullptr)
        return nullptr;
    juce::MemoryBlock component;
    if (!component.fromBase64Encoding(host->getChildByName("IComponent")->getAllSubText()))
        return nullptr;
    const auto* bytes = static_cast<const char*>(component.getData());
    for (size_t i = 0; i + 8 < component.getSize(); ++i)
        if (std::memcmp(bytes + i, "VC2!", 4) == 0)
            return juce::AudioProcessor::getXmlFromBinary(bytes + i, int(component.getSize() - i));
    return nullptr;
}
} // namespace vnttest
