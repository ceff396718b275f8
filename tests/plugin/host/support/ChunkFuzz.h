#pragma once
// Mutations of a real state chunk, as damaged project files, other machines and hostile
// hosts hand them over: bit flips, truncation at every length, random bytes, numbers that are
// huge, tiny, non-finite or written with a decimal comma, broken encodings, repeated and
// unknown attributes, deep nesting and oversized documents. Used by the fuzz tests of the
// processor in-process and of the built bundle.
//
// A run lasts VNT_FUZZ_SECONDS (default given by the test) with the seed VNT_FUZZ_SEED (a new
// one each run otherwise); the seed is printed so a failure can be repeated.

#include <cstdint>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include <juce_core/juce_core.h>

#include "BundleState.h"

namespace vnt::fuzz
{

struct Mutant
{
    std::string kind;
    juce::MemoryBlock bytes;
};

inline juce::int64 seedFromEnvironment()
{
    if (const char* text = std::getenv("VNT_FUZZ_SEED"))
        return juce::String(text).getLargeIntValue();
    return juce::Time::currentTimeMillis() ^ (juce::int64(juce::Random::getSystemRandom().nextInt()) << 20);
}

inline double secondsFromEnvironment(double fallback)
{
    if (const char* text = std::getenv("VNT_FUZZ_SECONDS"))
        return juce::String(text).getDoubleValue();
    return fallback;
}

// The framework's binary XML form around text (length field as given, or the text's).
inline juce::MemoryBlock wrapXml(const std::string& text, std::int64_t lengthField = -1)
{
    juce::MemoryBlock block;
    juce::MemoryOutputStream out(block, false);
    out.write("VC2!", 4);
    out.writeInt(int(lengthField >= 0 ? juce::uint32(lengthField) : juce::uint32(text.size())));
    out.write(text.data(), text.size());
    out.writeByte(0);
    out.flush();
    return block;
}

// The XML text inside a binary XML chunk that starts at offset (empty when there is none).
inline std::string xmlTextOf(const juce::MemoryBlock& chunk, size_t offset)
{
    if (chunk.getSize() < offset + 9)
        return {};
    const auto* bytes = static_cast<const char*>(chunk.getData()) + offset;
    const auto length = std::min<size_t>(juce::ByteOrder::littleEndianInt(bytes + 4), chunk.getSize() - offset - 8);
    return std::string(bytes + 8, length);
}

// Where the settings' binary XML starts inside chunk.
using vnt::bundle::findSettings;

// chunk with the settings' XML text replaced by text (the header in front, the bytes after it
// kept), so a mutation of the text reaches the XML reader.
inline juce::MemoryBlock withText(const juce::MemoryBlock& chunk, const std::string& text)
{
    const size_t at = findSettings(chunk);
    const auto old = xmlTextOf(chunk, at);
    juce::MemoryBlock out;
    out.append(chunk.getData(), at);
    const auto wrapped = wrapXml(text);
    out.append(wrapped.getData(), wrapped.getSize() - 1);
    const size_t after = at + 8 + old.size();
    if (after < chunk.getSize())
        out.append(static_cast<const char*>(chunk.getData()) + after, chunk.getSize() - after);
    return out;
}

inline const std::vector<std::string>& hostileNumbers()
{
    static const std::vector<std::string> numbers{
        "inf", "-inf", "nan", "NaN", "1e308", "-1e308", "1e309", "1e-320", "4.9e-324", "0x1p3", "1,5",
        "0,25", "", " ", "99999999999999999999", "-2147483649", "2147483648", "1e-6", "-0", "+0.5",
        "0.5.5", "1e", "\xff", "0.3\xc0\xae", "\"", "&amp;", "&#0;", "\xe2\x80\xae" "0.5",
    };
    return numbers;
}

// A random attribute value of text replaced by value.
inline std::string replaceValue(const std::string& text, juce::Random& random, const std::string& value)
{
    std::vector<size_t> starts;
    for (size_t i = 0; i + 1 < text.size(); ++i)
        if (text[i] == '=' && text[i + 1] == '"')
            starts.push_back(i + 2);
    if (starts.empty())
        return text;
    const size_t start = starts[size_t(random.nextInt(int(starts.size())))];
    const size_t end = text.find('"', start);
    if (end == std::string::npos)
        return text;
    return text.substr(0, start) + value + text.substr(end);
}

// One random mutation of chunk (a real chunk holding the settings' binary XML).
inline Mutant mutate(const juce::MemoryBlock& chunk, juce::Random& random)
{
    const auto* bytes = static_cast<const char*>(chunk.getData());
    const auto size = int(chunk.getSize());
    const std::string text = xmlTextOf(chunk, findSettings(chunk));
    switch (random.nextInt(12))
    {
        case 0:
        {
            juce::MemoryBlock out(chunk);
            const int flips = 1 + random.nextInt(16);
            for (int i = 0; i < flips && size > 0; ++i)
                static_cast<unsigned char*>(out.getData())[random.nextInt(size)] ^= juce::uint8(1 << random.nextInt(8));
            return { "bit flips", out };
        }
        case 1: return { "truncation", juce::MemoryBlock(bytes, size_t(random.nextInt(size + 1))) };
        case 2:
        {
            juce::MemoryBlock out(size_t(random.nextBool() ? random.nextInt(16) : random.nextInt(2 * size + 1)));
            random.fillBitsRandomly(out.getData(), out.getSize());
            return { "random bytes", out };
        }
        case 3:
        {
            // Random bytes behind a real header: the header's length and magic hold.
            juce::MemoryBlock out(chunk);
            const auto at = int(findSettings(chunk)) + 8;
            for (int i = at; i < size; ++i)
                if (random.nextInt(8) == 0)
                    static_cast<char*>(out.getData())[i] = char(random.nextInt(256));
            return { "noisy text", out };
        }
        case 4:
        {
            const auto& numbers = hostileNumbers();
            return { "hostile number",
                     withText(chunk, replaceValue(text, random, numbers[size_t(random.nextInt(int(numbers.size())))])) };
        }
        case 5:
        {
            std::string comma = text;
            for (auto& c : comma)
                if (c == '.' && random.nextBool())
                    c = ',';
            return { "decimal commas", withText(chunk, comma) };
        }
        case 6:
        {
            const char* names[] = { "Pitch", "BPM", "FeedbackDelay", "Unknown", "DimLinkOffset", "Latency" };
            std::string extra = " ";
            extra += names[random.nextInt(6)];
            extra += "=\"" + std::to_string(random.nextInt(5000) - 1000) + "\"";
            auto changed = text;
            const auto at = changed.find(' ');
            if (at != std::string::npos)
                changed.insert(at, extra);
            return { "repeated or unknown attribute", withText(chunk, changed) };
        }
        case 7:
        {
            auto changed = text;
            const int depth = 1 + random.nextInt(random.nextBool() ? 300 : 20000);
            const auto at = changed.rfind("/>");
            if (at != std::string::npos)
            {
                std::string inner = ">";
                for (int i = 0; i < depth; ++i)
                    inner += "<e>";
                for (int i = 0; i < depth; ++i)
                    inner += "</e>";
                inner += "</TessalinePitchProcessorSettings>";
                changed = changed.substr(0, at) + inner;
            }
            return { "nesting", withText(chunk, changed) };
        }
        case 8:
        {
            auto changed = text;
            const int n = 1 + random.nextInt(3);
            for (int i = 0; i < n && !changed.empty(); ++i)
                changed.insert(size_t(random.nextInt(int(changed.size()))), 1, char(0x80 + random.nextInt(128)));
            return { "invalid utf-8", withText(chunk, changed) };
        }
        case 9:
        {
            juce::MemoryBlock out(chunk);
            const auto at = findSettings(chunk) + 4;
            if (at + 4 <= out.getSize())
            {
                const juce::uint32 lengths[] = { 0u, 1u, 0x7fffffffu, 0x80000000u, 0xffffffffu,
                                                 juce::uint32(random.nextInt()) };
                const auto v = lengths[random.nextInt(6)];
                std::memcpy(static_cast<char*>(out.getData()) + at, &v, 4);
            }
            return { "length field", out };
        }
        case 10:
        {
            // Many attributes: a document far larger than any the plug-in writes.
            std::string big = "<TessalinePitchProcessorSettings";
            const int count = 1 + random.nextInt(random.nextBool() ? 100 : 20000);
            for (int i = 0; i < count; ++i)
                big += " a" + std::to_string(i) + "=\"1.0\"";
            big += "/>";
            return { "many attributes", withText(chunk, big) };
        }
        default:
        {
            // A splice: part of the chunk repeated or cut out.
            const int from = random.nextInt(size + 1);
            const int to = from + random.nextInt(size - from + 1);
            juce::MemoryBlock out(bytes, size_t(to));
            if (random.nextBool())
                out.append(bytes + from, size_t(size - from));
            else if (to < size)
                out.append(bytes + to + (random.nextBool() ? 1 : 0), size_t(size - to - 1));
            return { "splice", out };
        }
    }
}

// The fixed corpus: every truncation of chunk and the cases found by hand.
inline std::vector<Mutant> fixedCorpus(const juce::MemoryBlock& chunk)
{
    std::vector<Mutant> corpus;
    for (size_t n = 0; n < chunk.getSize(); ++n)
        corpus.push_back({ "truncated to " + std::to_string(n), juce::MemoryBlock(chunk.getData(), n) });
    const auto add = [&](std::string kind, const std::string& text) { corpus.push_back({ std::move(kind), withText(chunk, text) }); };
    add("invalid byte in an attribute", "<TessalinePitchProcessorSettings Pitch=\"1.0\xff/>");
    add("no attributes", "<TessalinePitchProcessorSettings/>");
    add("infinite tempo", "<TessalinePitchProcessorSettings BPM=\"inf\"/>");
    add("decimal comma", "<TessalinePitchProcessorSettings Pitch=\"0,75\" DryWet=\"0,5\"/>");
    add("huge delay", "<TessalinePitchProcessorSettings FeedbackDelay=\"1e300\" IsDelaySynced=\"0\"/>");
    add("negative delay", "<TessalinePitchProcessorSettings FeedbackDelay=\"-1089934573\"/>");
    add("tiny tempo", "<TessalinePitchProcessorSettings BPM=\"1e-320\"/>");
    add("huge tempo", "<TessalinePitchProcessorSettings BPM=\"1.79769e308\"/>");
    add("offset out of range", "<TessalinePitchProcessorSettings DimLinkOffset=\"-7\" IsDimensionLinked=\"1\"/>");
    {
        std::string deep = "<TessalinePitchProcessorSettings>";
        for (int i = 0; i < 30000; ++i)
            deep += "<a>";
        for (int i = 0; i < 30000; ++i)
            deep += "</a>";
        add("30000 deep", deep + "</TessalinePitchProcessorSettings>");
    }
    {
        std::string bomb = "<TessalinePitchProcessorSettings";
        for (int i = 0; i < 1000000; ++i)
            bomb += " a" + std::to_string(i) + "=\"1\"";
        add("a million attributes", bomb + "/>");
    }
    juce::Random random(8);
    juce::MemoryBlock eight(8);
    random.fillBitsRandomly(eight.getData(), 8);
    corpus.push_back({ "8 random bytes", eight });
    for (const char* magic : { "VstW", "CcnK", "VST3", "VC2!" })
        for (size_t n = 4; n < 8; ++n)
        {
            juce::MemoryBlock block(magic, 4);
            block.setSize(n, true);
            corpus.push_back({ std::string(magic) + " in " + std::to_string(n) + " bytes", block });
        }
    // A VstW header longer by a few bytes: the bank behind it starts at an odd address.
    if (chunk.getSize() >= 16 && std::memcmp(chunk.getData(), "VstW", 4) == 0)
    {
        const auto* bytes = static_cast<const char*>(chunk.getData());
        const auto headerLength = size_t(juce::ByteOrder::bigEndianInt(bytes + 4)) + 8;
        for (juce::uint32 shift = 1; shift < 4 && headerLength <= chunk.getSize(); ++shift)
        {
            juce::MemoryBlock moved(bytes, headerLength);
            const auto length = juce::ByteOrder::swapIfLittleEndian(juce::uint32(headerLength - 8 + shift));
            moved.copyFrom(&length, 4, 4);
            moved.setSize(headerLength + shift, true);
            moved.append(bytes + headerLength, chunk.getSize() - headerLength);
            corpus.push_back({ "bank " + std::to_string(shift) + " bytes behind its header", moved });
        }
    }
    return corpus;
}

// States whose framing the framework's VST3 wrapper reads before the plug-in sees anything.
// The private section it appends ends in an 8-byte size and the identifier "JUCEPrivateData":
// every length from 0 to 64 bytes ending in (as much as fits of) them, each with every size
// the data could hold and far beyond, up to the values a short state's bound wraps to. Then
// VST3 preset files whose component entry lies outside the data, by offsets and sizes whose
// sum wraps.
inline std::vector<Mutant> wrapperFramingCorpus()
{
    static const char identifier[] = "JUCEPrivateData";
    constexpr size_t identifierSize = sizeof(identifier) - 1;
    constexpr size_t framing = identifierSize + 2 * sizeof(juce::uint64);
    std::vector<juce::uint64> sizes;
    for (juce::uint64 v = 0; v <= 72; ++v)
        sizes.push_back(v);
    for (juce::uint64 v : { juce::uint64(100), juce::uint64(4095), juce::uint64(4096), juce::uint64(4097),
                            juce::uint64(0xffff), juce::uint64(0x7fffffff), juce::uint64(0x80000000),
                            juce::uint64(0xffffffff), juce::uint64(0x100000000), juce::uint64(0x7fffffffffffffff),
                            juce::uint64(0x8000000000000000) })
        sizes.push_back(v);
    // What size minus the framing gives for every state shorter than the framing.
    for (juce::uint64 k = 1; k <= framing; ++k)
        sizes.push_back(~juce::uint64(0) - k + 1);

    std::vector<Mutant> corpus;
    for (size_t length = 0; length <= 64; ++length)
    {
        // Shorter than the identifier and its size, the announced size is not (all) there.
        const auto& announced = length < identifierSize + sizeof(juce::uint64) ? std::vector<juce::uint64>{ 0 } : sizes;
        for (const auto size : announced)
        {
            char tail[identifierSize + sizeof(juce::uint64)];
            const auto little = juce::ByteOrder::swapIfBigEndian(size);
            std::memcpy(tail, &little, sizeof(little));
            std::memcpy(tail + sizeof(little), identifier, identifierSize);
            juce::MemoryBlock state(length, true);
            const size_t kept = std::min(length, sizeof(tail));
            if (kept > 0) // an empty block has no data pointer
                std::memcpy(static_cast<char*>(state.getData()) + length - kept, tail + sizeof(tail) - kept, kept);
            corpus.push_back({ std::to_string(length) + " bytes ending in a private section of " + std::to_string(size),
                               state });
        }
    }

    // A preset file of 140 bytes: "VST3", version, class id, the list's offset at 40; the list
    // ("List", entry count) at 48 with one "Comp" entry (offset, size); 64 bytes of data.
    constexpr juce::uint64 top = ~juce::uint64(0);
    const std::pair<juce::uint64, juce::uint64> entries[] = {
        { top - 39, 48 }, { top - 7, 16 }, { top, 1 }, { juce::uint64(1) << 63, 0x7fffffff },
        { 0x7fffffffffffffff, 16 }, { 140, 0 }, { 141, 0 }, { 100, 40 }, { 100, 41 }, { 76, 0x7fffffff },
    };
    for (const auto& [offset, size] : entries)
    {
        juce::MemoryBlock preset;
        juce::MemoryOutputStream out(preset, false);
        out.write("VST3", 4);
        out.writeInt(1);
        for (int i = 0; i < 32; ++i)
            out.writeByte('0');
        out.writeInt64(48);
        out.write("List", 4);
        out.writeInt(1);
        out.write("Comp", 4);
        out.writeInt64(juce::int64(offset));
        out.writeInt64(juce::int64(size));
        for (int i = 0; i < 64; ++i)
            out.writeByte(char(i));
        out.flush();
        corpus.push_back({ "preset entry at " + std::to_string(offset) + " of " + std::to_string(size) + " bytes in "
                               + std::to_string(preset.getSize()),
                           preset });
    }
    return corpus;
}

inline void printSeed(const char* what, juce::int64 seed, double seconds)
{
    std::cout << what << ": seed " << seed << " for " << seconds << " s (VNT_FUZZ_SEED / VNT_FUZZ_SECONDS repeat it)"
              << std::endl;
}

} // namespace vnt::fuzz
