#pragma once
// State chunks for the processor's tests: one saved as a host saves it, loaded as a host
// restores it, and made by hand in the framework's binary XML form (magic, length, text, 0).

#include <memory>
#include <optional>
#include <string>

#include <juce_audio_processors/juce_audio_processors.h>

namespace TessalinePitchV2::test
{

inline juce::MemoryBlock chunkOf(juce::AudioProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation(block);
    return block;
}

inline void loadChunk(juce::AudioProcessor& p, const juce::MemoryBlock& chunk)
{
    p.setStateInformation(chunk.getData(), int(chunk.getSize()));
}

// The text's bytes as they stand (they need not be valid UTF-8); the length field says
// their count unless given.
inline juce::MemoryBlock binaryXml(const std::string& text, std::optional<juce::uint32> lengthField = {})
{
    juce::MemoryBlock block;
    juce::MemoryOutputStream out(block, false);
    out.write("VC2!", 4);
    out.writeInt(int(lengthField.value_or(juce::uint32(text.size()))));
    out.write(text.data(), text.size());
    out.writeByte(0);
    out.flush();
    return block;
}

inline std::unique_ptr<juce::XmlElement> xmlOf(const juce::MemoryBlock& chunk)
{
    return juce::AudioProcessor::getXmlFromBinary(chunk.getData(), int(chunk.getSize()));
}

} // namespace TessalinePitchV2::test
