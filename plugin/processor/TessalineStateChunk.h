#pragma once
// The processor's state chunk: the framework's binary XML form ("VC2!", a 32-bit
// little-endian length, the UTF-8 XML text, a terminating 0) around the element
// "TessalinePitchProcessorSettings".
//
// A chunk comes from outside (a project file, a preset, another version): reading checks all
// of it before anything is applied, so a damaged chunk is refused as a whole. Before the
// text is parsed, its size, its encoding (strict UTF-8) and its number of elements are
// bounded, so neither a damaged chunk nor a huge or deeply nested one reaches the XML reader.
// After parsing, every element's attributes are bounded in number, none may appear twice in
// one element, and every parameter value must be a finite number written in the C form
// (whatever the process locale is). Attributes and child elements this version does not know
// (a later version's) are passed over, and a tempo or latency that is not a positive finite
// number counts as absent. Parameter values are limited to their ranges, the feedback delay
// to its integer encoding.
//
// Threads: any; allocates (XML); never on the audio thread.

#include <array>
#include <memory>
#include <optional>

#include <juce_core/juce_core.h>

#include "processor/TessalinePitchConstants.h"

namespace TessalinePitchV2
{

struct ProcessorStateValues
{
    // Indexed by definition index; empty where the chunk has no such attribute. The feedback
    // delay's entry holds its integer value (a note row below 14, else milliseconds), the link
    // offset's entry the offset itself (-1..1).
    std::array<std::optional<float>, numParameters> parameters;
    std::optional<float> bpm;
    std::optional<int> latency;
    // A copy of the chunk's first "Editor" element, when it has one.
    std::unique_ptr<juce::XmlElement> editorState;
};

class TessalineStateChunk
{
public:
    static constexpr int pluginVersion = 2;
    static constexpr int maxDelayValue = 2000;
    // The plug-in writes well under 2 KB (the editor's element included); anything far
    // larger is not one of its chunks and is refused before it is parsed.
    static constexpr int maxChunkBytes = 64 * 1024;
    // Elements in the whole document: the root, the editor's element and its children. Bounds
    // the nesting the recursive XML reader can meet.
    static constexpr int maxElements = 256;
    // Attributes of one element (the root: the plug-in writes 13, a later version may add some;
    // the editor's elements hold a few).
    static constexpr int maxAttributes = 256;

    // The chunk's document element, or null when the chunk is structurally damaged (its
    // header, size, encoding, nesting or XML).
    static std::unique_ptr<juce::XmlElement> parse(const void* data, int sizeInBytes);

    // The chunk's values, or nothing when the chunk is malformed (parse, then readXml).
    static std::optional<ProcessorStateValues> read(const void* data, int sizeInBytes);

    // The element's values, or nothing when it is not a settings element, when it or any
    // element inside it holds more than maxAttributes or a repeated attribute, or when a
    // parameter or version value is not a finite number.
    static std::optional<ProcessorStateValues> readXml(const juce::XmlElement& element);

    // Wraps the element in the binary form.
    static void write(const juce::XmlElement& element, juce::MemoryBlock& destination);

    // Whether bytes are well-formed UTF-8 (no overlong forms, surrogates, values above
    // U+10FFFF or zero bytes).
    static bool isStrictUtf8(const char* bytes, size_t size) noexcept;

    // A number as the chunk writes it: the C form, read independently of the process locale.
    static std::optional<double> parseNumber(const juce::String& text);
};

} // namespace TessalinePitchV2
