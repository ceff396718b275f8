#include "processor/TessalineStateChunk.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <vector>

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

// More attributes than the bound (a bomb), or a name twice in one element, which is not XML
// (the framework's reader keeps both).
bool hasTooManyOrRepeatedAttributes(const juce::XmlElement& element)
{
    const int count = element.getNumAttributes();
    if (count > TessalineStateChunk::maxAttributes)
        return true;
    std::vector<juce::String> names;
    names.reserve(size_t(count));
    for (int i = 0; i < count; ++i)
        names.push_back(element.getAttributeName(i));
    std::sort(names.begin(), names.end());
    return std::adjacent_find(names.begin(), names.end()) != names.end();
}

// The same for an element and everything inside it. Every element is bounded: the
// framework's attribute list is walked by index, so the check grows with the square of an
// element's count.
bool anyTooManyOrRepeatedAttributes(const juce::XmlElement& root)
{
    std::vector<const juce::XmlElement*> pending{&root};
    while (!pending.empty())
    {
        const auto* element = pending.back();
        pending.pop_back();
        if (hasTooManyOrRepeatedAttributes(*element))
            return true;
        for (const auto* child : element->getChildIterator())
            pending.push_back(child);
    }
    return false;
}

// A tempo or latency as the plug-in can use it: a positive finite number; anything else is
// taken as absent.
std::optional<double> positiveNumber(const juce::XmlElement& element, const juce::String& name)
{
    double v = 0.0;
    if (readNumber(element, name, v) != Number::valid || !(v > 0.0))
        return std::nullopt;
    return v;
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

std::unique_ptr<juce::XmlElement> TessalineStateChunk::parse(const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes < 9 || sizeInBytes > maxChunkBytes)
        return nullptr;
    const auto* bytes = static_cast<const char*>(data);
    if (juce::ByteOrder::littleEndianInt(bytes) != binaryXmlMagic)
        return nullptr;
    const auto length = juce::ByteOrder::littleEndianInt(bytes + 4);
    if (length == 0 || (length & 0x80000000u) != 0)
        return nullptr;
    auto textBytes = std::min(size_t(length), size_t(sizeInBytes) - 8);
    // The framework's writer ends the text with a 0 inside the length it reads back.
    const auto* terminator = static_cast<const char*>(std::memchr(bytes + 8, 0, textBytes));
    if (terminator != nullptr)
        textBytes = size_t(terminator - (bytes + 8));
    if (textBytes == 0 || !isStrictUtf8(bytes + 8, textBytes) || countElements(bytes + 8, textBytes) > maxElements)
        return nullptr;
    const auto text = juce::String::fromUTF8(bytes + 8, int(textBytes));
    // The framework's reader repairs some broken documents (an unterminated attribute or tag
    // at the end of the text); a chunk must be whole and parse cleanly.
    if (!text.trimEnd().endsWithChar('>'))
        return nullptr;
    juce::XmlDocument document(text);
    auto element = document.getDocumentElement();
    if (element == nullptr || document.getLastParseError().isNotEmpty())
        return nullptr;
    return element;
}

std::optional<ProcessorStateValues> TessalineStateChunk::read(const void* data, int sizeInBytes)
{
    const auto element = parse(data, sizeInBytes);
    if (element == nullptr)
        return std::nullopt;
    return readXml(*element);
}

std::optional<ProcessorStateValues> TessalineStateChunk::readXml(const juce::XmlElement& element)
{
    // Attributes and child elements of other names (a later version's) are passed over, but a
    // document with a repeated attribute anywhere is not well-formed and is refused whole.
    if (!element.hasTagName(stateRootTag) || anyTooManyOrRepeatedAttributes(element))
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
    // A host may write a tempo of 0 when it has none; such a tempo or latency is no setting.
    if (const auto bpm = positiveNumber(element, "BPM"))
        values.bpm = ProcessorSharedValues::usableBpm(*bpm);
    if (const auto latency = positiveNumber(element, "Latency"))
        values.latency = int(std::min(*latency, 1.0e9));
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
