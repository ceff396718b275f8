#include "processor/TessalineStateChunk.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

#include "processor/ProcessorSharedValues.h"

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

// Everything the root may hold besides the parameters' ids.
const char* const otherAttributes[] = { "PluginVersion", "BPM", "Latency" };
constexpr int numKnownAttributes = numParameters + 3;

enum class Number
{
    absent,
    valid,
    invalid
};

Number readNumber(const juce::XmlElement& element, const juce::String& name, double& out)
{
    if (!element.hasAttribute(name))
        return Number::absent;
    const auto v = TessalineStateChunk::parseNumber(element.getStringAttribute(name));
    if (!v.has_value())
        return Number::invalid;
    out = *v;
    return Number::valid;
}

// Each attribute one of the known names, none twice.
bool hasOnlyKnownAttributes(const juce::XmlElement& element)
{
    const int count = element.getNumAttributes();
    if (count > numKnownAttributes)
        return false;
    std::array<bool, numKnownAttributes> seen{};
    for (int i = 0; i < count; ++i)
    {
        const auto name = element.getAttributeName(i);
        int slot = -1;
        for (const auto* d : definitionsByIndex)
            if (name == d->id)
                slot = d->index;
        for (int k = 0; k < 3; ++k)
            if (name == otherAttributes[k])
                slot = numParameters + k;
        if (slot < 0 || seen[size_t(slot)])
            return false;
        seen[size_t(slot)] = true;
    }
    return true;
}

int countElements(const char* text, size_t size) noexcept
{
    // Every element starts with '<' followed by a name; closing tags, comments and
    // declarations are counted too, which only makes the bound stricter.
    return int(std::count(text, text + size, '<'));
}
} // namespace

bool TessalineStateChunk::isStrictUtf8(const char* bytes, size_t size) noexcept
{
    const auto* s = reinterpret_cast<const unsigned char*>(bytes);
    size_t i = 0;
    while (i < size)
    {
        const unsigned c = s[i];
        if (c == 0)
            return false;
        if (c < 0x80)
        {
            ++i;
            continue;
        }
        int extra;
        unsigned lowest;
        unsigned code;
        if ((c & 0xe0) == 0xc0)
        {
            extra = 1;
            lowest = 0x80;
            code = c & 0x1f;
        }
        else if ((c & 0xf0) == 0xe0)
        {
            extra = 2;
            lowest = 0x800;
            code = c & 0x0f;
        }
        else if ((c & 0xf8) == 0xf0)
        {
            extra = 3;
            lowest = 0x10000;
            code = c & 0x07;
        }
        else
            return false;
        if (size - i <= size_t(extra))
            return false;
        for (int k = 1; k <= extra; ++k)
        {
            const unsigned next = s[i + size_t(k)];
            if ((next & 0xc0) != 0x80)
                return false;
            code = (code << 6) | (next & 0x3f);
        }
        if (code < lowest || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff))
            return false;
        i += size_t(extra) + 1;
    }
    return true;
}

std::optional<double> TessalineStateChunk::parseNumber(const juce::String& text)
{
    // from_chars reads the C form whatever the process locale is (a host may run under one
    // with a decimal comma); the whole text must be one finite number.
    const auto utf8 = text.trim().toStdString();
    const char* first = utf8.data();
    const char* last = first + utf8.size();
    if (first != last && *first == '+')
        ++first;
    double v = 0.0;
    const auto [end, error] = std::from_chars(first, last, v);
    if (error != std::errc() || end != last || first == last || !std::isfinite(v))
        return std::nullopt;
    return v;
}

std::optional<ProcessorStateValues> TessalineStateChunk::read(const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes < 9 || sizeInBytes > maxChunkBytes)
        return std::nullopt;
    const auto* bytes = static_cast<const char*>(data);
    if (juce::ByteOrder::littleEndianInt(bytes) != binaryXmlMagic)
        return std::nullopt;
    const auto length = juce::ByteOrder::littleEndianInt(bytes + 4);
    if (length == 0 || (length & 0x80000000u) != 0)
        return std::nullopt;
    auto textBytes = std::min(size_t(length), size_t(sizeInBytes) - 8);
    // The framework's writer ends the text with a 0 inside the length it reads back.
    const auto* terminator = static_cast<const char*>(std::memchr(bytes + 8, 0, textBytes));
    if (terminator != nullptr)
        textBytes = size_t(terminator - (bytes + 8));
    if (textBytes == 0 || !isStrictUtf8(bytes + 8, textBytes) || countElements(bytes + 8, textBytes) > maxElements)
        return std::nullopt;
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
    if (!element.hasTagName(stateRootTag) || !hasOnlyKnownAttributes(element))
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
        auto& entry = values.parameters[size_t(definition->index)];
        if (definition == &feedbackDelayDefinition)
            entry = float(std::clamp(std::round(v), 0.0, double(maxDelayValue)));
        else if (definition == &linkOffsetDefinition)
            entry = float(std::clamp(v, -1.0, 1.0));
        else
            entry = float(std::clamp(v, 0.0, 1.0));
    }
    switch (readNumber(element, "BPM", v))
    {
        case Number::invalid: return std::nullopt;
        case Number::valid:
            values.bpm = ProcessorSharedValues::usableBpm(v);
            if (!values.bpm.has_value())
                return std::nullopt;
            break;
        case Number::absent: break;
    }
    switch (readNumber(element, "Latency", v))
    {
        case Number::invalid: return std::nullopt;
        case Number::valid: values.latency = int(std::clamp(v, 0.0, 1.0e9)); break;
        case Number::absent: break;
    }
    if (readNumber(element, "PluginVersion", v) == Number::invalid)
        return std::nullopt;
    if (const auto* editor = element.getChildByName(editorStateTag))
        values.editorState = std::make_unique<juce::XmlElement>(*editor);
    return values;
}

void TessalineStateChunk::write(const juce::XmlElement& element, juce::MemoryBlock& destination)
{
    juce::AudioProcessor::copyXmlToBinary(element, destination);
}

} // namespace TessalinePitchV2
