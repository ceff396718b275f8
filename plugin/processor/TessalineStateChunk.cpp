#include "processor/TessalineStateChunk.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace TessalinePitchV2
{

namespace
{
constexpr juce::uint32 binaryXmlMagic = 0x21324356; // "VC2!" read as little-endian

const std::array<const ParameterDefinition*, numParameters> definitionsByIndex{
    &pitchDefinition,         &timbreDefinition,        &voicingDefinition,    &freezeDefinition,
    &dryWetDefinition,        &feedbackDefinition,      &feedbackDelayDefinition,
    &dimensionLinkDefinition, &delaySyncDefinition,     &linkOffsetDefinition,
};

enum class Number
{
    absent,
    valid,
    invalid
};

// The whole attribute text must be one finite number.
Number readNumber(const juce::XmlElement& element, const juce::String& name, double& out)
{
    if (!element.hasAttribute(name))
        return Number::absent;
    const auto text = element.getStringAttribute(name).trim().toStdString();
    if (text.empty())
        return Number::invalid;
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    if (end != text.c_str() + text.size() || !std::isfinite(v))
        return Number::invalid;
    out = v;
    return Number::valid;
}
} // namespace

std::optional<ProcessorStateValues> TessalineStateChunk::read(const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes < 9)
        return std::nullopt;
    const auto* bytes = static_cast<const char*>(data);
    if (juce::ByteOrder::littleEndianInt(bytes) != binaryXmlMagic)
        return std::nullopt;
    const auto length = juce::ByteOrder::littleEndianInt(bytes + 4);
    if (length == 0 || (length & 0x80000000u) != 0)
        return std::nullopt;
    const auto textBytes = std::min(size_t(length), size_t(sizeInBytes) - 8);
    const auto text = juce::String::fromUTF8(bytes + 8, int(textBytes));
    // The framework's reader repairs some broken documents (an unterminated attribute or tag
    // at the end of the text); a chunk must be whole and parse cleanly.
    if (!text.trimEnd().endsWithChar('>'))
        return std::nullopt;
    juce::XmlDocument document(text);
    const auto element = document.getDocumentElement();
    if (element == nullptr || document.getLastParseError().isNotEmpty())
        return std::nullopt;
    return readXml(*element);
}

std::optional<ProcessorStateValues> TessalineStateChunk::readXml(const juce::XmlElement& element)
{
    if (!element.hasTagName(stateRootTag))
        return std::nullopt;
    ProcessorStateValues values;
    double v = 0.0;
    for (const auto* definition : definitionsByIndex)
    {
        const auto found = readNumber(element, definition->id, v);
        if (found == Number::invalid)
            return std::nullopt;
        if (found == Number::absent)
            continue;
        if (definition == &feedbackDelayDefinition)
            values.parameters[size_t(definition->index)] = float(std::clamp(std::round(v), 0.0, double(maxDelayValue)));
        else
            values.parameters[size_t(definition->index)] = float(std::clamp(v, 0.0, 1.0));
    }
    switch (readNumber(element, "BPM", v))
    {
        case Number::invalid: return std::nullopt;
        case Number::valid:
            if (!(v > 0.0))
                return std::nullopt;
            values.bpm = float(std::min(v, 1000.0));
            break;
        case Number::absent: break;
    }
    switch (readNumber(element, "Latency", v))
    {
        case Number::invalid: return std::nullopt;
        case Number::valid: values.latency = int(std::clamp(v, 0.0, 1.0e9)); break;
        case Number::absent: break;
    }
    if (const auto* editor = element.getChildByName(editorStateTag))
        values.editorState = std::make_unique<juce::XmlElement>(*editor);
    return values;
}

void TessalineStateChunk::write(const juce::XmlElement& element, juce::MemoryBlock& destination)
{
    juce::AudioProcessor::copyXmlToBinary(element, destination);
}

} // namespace TessalinePitchV2
