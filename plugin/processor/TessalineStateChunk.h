#pragma once
// The processor's state chunk: the framework's binary XML form ("VC2!", a 32-bit
// little-endian length, the UTF-8 XML text, a terminating 0) around the element
// "TessalinePitchProcessorSettings".
//
// A chunk comes from outside (a project file, a preset, another version): reading parses and
// checks all of it before anything is applied, so a malformed chunk (short, bad magic, bad
// length, bad XML, wrong root, a value that is not a finite number) is refused as a whole.
// Parameter values are limited to 0..1, the feedback delay to its integer encoding.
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
    // delay's entry holds its integer value (a note row below 14, else milliseconds).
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

    // The chunk's values, or nothing when the chunk is malformed.
    static std::optional<ProcessorStateValues> read(const void* data, int sizeInBytes);

    // The element's values, or nothing when it is not a settings element or holds a value
    // that is not a finite number.
    static std::optional<ProcessorStateValues> readXml(const juce::XmlElement& element);

    // Wraps the element in the binary form.
    static void write(const juce::XmlElement& element, juce::MemoryBlock& destination);
};

} // namespace TessalinePitchV2
