// TessalinePluginV2's state chunk: its binary form, round trips into fresh instances (linked
// and unlinked), what a chunk may not set, and malformed chunks, which change nothing.

#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "support/ProcessorFixture.h"
#include "support/StateChunks.h"

using namespace TessalinePitchV2;
using namespace TessalinePitchV2::test;

TEST_F(ProcessorTest, FreshChunkHoldsTheDefaults)
{
    TessalinePluginV2 p(engines.make());
    const auto chunk = chunkOf(p);
    // Nine bytes is the smallest frame: four magic bytes, a four-byte little-endian length and a
    // closing zero, with no text. The reads below would run past a shorter block.
    ASSERT_GE(chunk.getSize(), 9u);
    EXPECT_EQ(std::memcmp(chunk.getData(), "VC2!", 4), 0);
    const auto length = juce::ByteOrder::littleEndianInt(static_cast<const char*>(chunk.getData()) + 4);
    // The length counts only the XML text, so a 100-byte text gives a 109-byte chunk.
    EXPECT_EQ(size_t(length) + 9, chunk.getSize());
    EXPECT_EQ(static_cast<const char*>(chunk.getData())[chunk.getSize() - 1], 0);

    const auto xml = xmlOf(chunk);
    ASSERT_NE(xml, nullptr);
    EXPECT_EQ(xml->getTagName(), "TessalinePitchProcessorSettings");
    EXPECT_EQ(xml->getStringAttribute("PluginVersion"), "2");
    EXPECT_EQ(xml->getStringAttribute("BPM"), "120.0");
    EXPECT_EQ(xml->getStringAttribute("Latency"), "7170");
    EXPECT_EQ(xml->getStringAttribute("FeedbackDelay"), "6");
    // Attribute order is checked by position. Other tests compare whole chunks byte for byte, and
    // a reordered element would write different bytes for the same settings.
    const juce::StringArray order{ "PluginVersion", "BPM",      "Latency", "Pitch",         "Timbre",
                                   "Voicing",       "Freeze",   "FeedbackDelay", "Feedback", "DryWet",
                                   "IsDelaySynced", "DimLinkOffset", "IsDimensionLinked" };
    ASSERT_EQ(xml->getNumAttributes(), order.size());
    for (int i = 0; i < order.size(); ++i)
        EXPECT_EQ(xml->getAttributeName(i), order[i]);
    // Each default is read back as a double attribute and narrowed to float before it is compared.
    for (const auto* d : { &pitchDefinition, &timbreDefinition, &voicingDefinition, &freezeDefinition,
                           &dryWetDefinition, &feedbackDefinition, &dimensionLinkDefinition, &delaySyncDefinition,
                           &linkOffsetDefinition })
        EXPECT_FLOAT_EQ(float(xml->getDoubleAttribute(d->id)), d->defaultValue) << d->id;
    // No editor has been opened on this instance, so a fresh chunk has no Editor child.
    EXPECT_EQ(xml->getChildByName("Editor"), nullptr);
}

TEST_F(ProcessorTest, RoundTripIntoAFreshInstanceLinkedAndUnlinked)
{
    for (bool linked : { false, true })
    {
        SCOPED_TRACE(linked);
        TessalinePluginV2 a(engines.make());
        // The link is switched off before pitch and timbre are set, so each takes its own value;
        // while the link is on, moving one moves the other.
        setParameter(a, dimensionLinkDefinition.index, 0.0f);
        setParameter(a, pitchDefinition.index, 0.8f);
        setParameter(a, timbreDefinition.index, 0.35f);
        setParameter(a, voicingDefinition.index, 0.7f);
        setParameter(a, freezeDefinition.index, 1.0f);
        setParameter(a, feedbackDefinition.index, 0.4f);
        setParameter(a, dryWetDefinition.index, 0.6f);
        setParameter(a, delaySyncDefinition.index, 0.0f);
        // With sync off, 750 is read as milliseconds.
        a.findParameterByIndex(feedbackDelayDefinition.index)->setIntegerValue(750);
        // Linking last captures pitch minus timbre, 0.8 - 0.35 = 0.45, which the host sees as
        // (0.45 + 1) / 2 = 0.725. Unlinked, the offset stays at its default, 0.5.
        if (linked)
            setParameter(a, dimensionLinkDefinition.index, 1.0f);

        TessalinePluginV2 b(engines.make());
        const auto chunk = chunkOf(a);
        b.setStateInformation(chunk.getData(), int(chunk.getSize()));
        for (int i = 0; i < numParameters; ++i)
            EXPECT_EQ(getParameter(b, i), getParameter(a, i)) << b.findParameterByIndex(i)->getId();
        EXPECT_EQ(b.findParameterByIndex(feedbackDelayDefinition.index)->getIntegerValue(), 750);
        // The host sees the offset mapped onto 0..1.
        EXPECT_FLOAT_EQ(getParameter(b, linkOffsetDefinition.index), linked ? (0.8f - 0.35f + 1.0f) / 2.0f : 0.5f);
        // The processing values are compared as well as the normalised ones, so a value that
        // agrees in the host's unit but converts differently still fails.
        EXPECT_EQ(b.findParameterByIndex(timbreDefinition.index)->getProcessingValue(),
                  a.findParameterByIndex(timbreDefinition.index)->getProcessingValue());
        // The reloaded instance must save the very bytes it was given.
        EXPECT_EQ(chunkOf(b), chunk);
    }
}

// Pitch 7 and Timbre -3 are clamped to 1 and 0, and FeedbackDelay 999999, read as milliseconds, is
// clamped to 2000. BPM 90 is taken, while the saved Latency of 12 is not.
TEST_F(ProcessorTest, ChunkValuesAreLimitedAndTheLatencyIsNotTaken)
{
    TessalinePluginV2 p(engines.make());
    const auto chunk = binaryXml("<TessalinePitchProcessorSettings PluginVersion=\"2\" BPM=\"90\" Latency=\"12\" "
                                 "Pitch=\"7\" Timbre=\"-3\" IsDimensionLinked=\"0\" IsDelaySynced=\"0\" "
                                 "FeedbackDelay=\"999999\"/>");
    p.setStateInformation(chunk.getData(), int(chunk.getSize()));
    EXPECT_EQ(getParameter(p, pitchDefinition.index), 1.0f);
    EXPECT_EQ(getParameter(p, timbreDefinition.index), 0.0f);
    // Both the latency kept for the state and the latency reported stay at the instance's own
    // 7170.
    EXPECT_EQ(p.getLatencySamplesState(), 7170);
    EXPECT_EQ(p.getLatencySamples(), 7170);
    EXPECT_EQ(p.getBpm(), 90.0f);
    EXPECT_EQ(p.findParameterByIndex(feedbackDelayDefinition.index)->getIntegerValue(), 2000);
}

TEST_F(ProcessorTest, DelayIsReadInTheUnitOfTheRestoredSwitch)
{
    struct Case
    {
        const char* attributes;
        // In milliseconds for an unsynced case, as a row for a synced one.
        int integerValue;
    };
    // 500 ms at 120 beats per minute is "1/4" (row 6), and back.
    const Case cases[] = {
        { "IsDelaySynced=\"0\" FeedbackDelay=\"500\"", 500 },
        { "IsDelaySynced=\"1\" FeedbackDelay=\"8\"", 8 },
        { "IsDelaySynced=\"1\" FeedbackDelay=\"500\"", 6 },
        { "IsDelaySynced=\"0\" FeedbackDelay=\"6\"", 500 },
    };
    // Cases one and two fit the unit of their switch and are taken as they are. Cases three and
    // four hold a value in the other unit, and each expects that value converted.
    for (const auto& c : cases)
    {
        TessalinePluginV2 p(engines.make());
        // The element has no BPM attribute, so the conversion runs at the default 120.
        const auto chunk = binaryXml((juce::String("<TessalinePitchProcessorSettings ") + c.attributes + "/>").toStdString());
        p.setStateInformation(chunk.getData(), int(chunk.getSize()));
        EXPECT_EQ(p.findParameterByIndex(feedbackDelayDefinition.index)->getIntegerValue(), c.integerValue)
            << c.attributes;
    }
}

// The delay the user set, as the instance moves from rate to rate: at 8 kHz (no engine, so
// the latency is 7170 samples, 896 ms) the shortest delay is longer than 500 ms or "1/4", and
// the delay in effect there is raised to it ("1/2" for a note); the next rate gives the set
// delay back. Every state holds the delay set, wherever it was saved, and plays the same delay
// as its instance at the same rate.
TEST_F(ProcessorTest, TheDelaySetStaysAcrossRatesAndStates)
{
    // A missing attribute reads as -1, so its absence fails every comparison below.
    const auto savedDelay = [](TessalinePluginV2& p) { return xmlOf(chunkOf(p))->getIntAttribute("FeedbackDelay", -1); };
    // This is the integer value in effect, which at 8 kHz sits above the set delay.
    const auto delayInEffect = [](TessalinePluginV2& p)
    { return p.findParameterByIndex(feedbackDelayDefinition.index)->getIntegerValue(); };
    struct Step
    {
        double rate;
        int delay; // in effect
    };
    struct Unit
    {
        const char* name;
        bool synced;
        int set;
        std::vector<Step> steps;
    };
    // Only the 8 kHz steps raise the delay in effect, to 896 ms or to row 8; every other rate
    // plays the set delay.
    const Unit units[] = {
        { "milliseconds", false, 500, { { 48000.0, 500 }, { 8000.0, 896 }, { 96000.0, 500 }, { 11025.0, 500 }, { 8000.0, 896 }, { 44100.0, 500 } } },
        { "synced", true, 6, { { 48000.0, 6 }, { 8000.0, 8 }, { 96000.0, 6 }, { 11025.0, 6 }, { 8000.0, 8 }, { 44100.0, 6 } } },
    };
    for (const auto& unit : units)
    {
        SCOPED_TRACE(unit.name);
        auto p = makePrepared(44100.0);
        // Switching sync off turns the default row 6 into 500 ms at the default 120 beats per
        // minute. The ASSERT stops the unit if it does not start from its set delay.
        setParameter(*p, delaySyncDefinition.index, unit.synced ? 1.0f : 0.0f);
        ASSERT_EQ(savedDelay(*p), unit.set);
        juce::String path("44100");
        for (const auto& step : unit.steps)
        {
            // The trace gives the whole chain of rates, for example "44100 -> 48000 -> 8000".
            path << " -> " << int(step.rate);
            SCOPED_TRACE(path);
            p->prepareToPlay(step.rate, 512);
            EXPECT_EQ(delayInEffect(*p), step.delay);
            // The save keeps the set delay even while the rate raises the delay in effect.
            EXPECT_EQ(savedDelay(*p), unit.set);

            // Its state, loaded into an instance prepared at this rate and into one prepared
            // at 44.1 kHz, and the first moved to 44.1 kHz.
            const auto chunk = chunkOf(*p);
            auto here = makePrepared(step.rate);
            loadChunk(*here, chunk);
            EXPECT_EQ(delayInEffect(*here), step.delay);
            EXPECT_EQ(savedDelay(*here), unit.set);
            auto elsewhere = makePrepared(44100.0);
            loadChunk(*elsewhere, chunk);
            // Loaded at 44.1 kHz, the same chunk plays the set delay, so the raise made at 8 kHz
            // was never written into the chunk.
            EXPECT_EQ(delayInEffect(*elsewhere), unit.set);
            // Moving the loaded instance to 44.1 kHz lifts the raise.
            here->prepareToPlay(44100.0, 512);
            EXPECT_EQ(delayInEffect(*here), unit.set);
            EXPECT_EQ(savedDelay(*here), unit.set);
        }

        // A state saved at 44.1 kHz, loaded at 8 kHz (after the prepare and before it).
        const auto chunk = chunkOf(*p);
        auto prepared = makePrepared(8000.0);
        loadChunk(*prepared, chunk);
        // steps[1] is the 8 kHz step, so the raised delay is expected here.
        EXPECT_EQ(delayInEffect(*prepared), unit.steps[1].delay);
        EXPECT_EQ(savedDelay(*prepared), unit.set);
        prepared->prepareToPlay(44100.0, 512);
        EXPECT_EQ(delayInEffect(*prepared), unit.set);
        // This load comes before any prepare, so prepareToPlay itself must apply the raise.
        TessalinePluginV2 loadedFirst(engines.make());
        loadChunk(loadedFirst, chunk);
        loadedFirst.prepareToPlay(8000.0, 512);
        EXPECT_EQ(delayInEffect(loadedFirst), unit.steps[1].delay);
        EXPECT_EQ(savedDelay(loadedFirst), unit.set);
        loadedFirst.prepareToPlay(44100.0, 512);
        EXPECT_EQ(delayInEffect(loadedFirst), unit.set);
    }
}

TEST_F(ProcessorTest, EditorElementIsKeptForTheNextEditor)
{
    TessalinePluginV2 p(engines.make());
    const auto chunk = binaryXml("<TessalinePitchProcessorSettings><Editor LastHeight=\"512\"/></TessalinePitchProcessorSettings>");
    p.setStateInformation(chunk.getData(), int(chunk.getSize()));
    // The kept element is the one from the chunk, held for the next editor that opens.
    auto kept = p.getKeptEditorState();
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->getIntAttribute("LastHeight"), 512);
    // Without an open editor the chunk carries no editor element.
    EXPECT_EQ(xmlOf(chunkOf(p))->getChildByName("Editor"), nullptr);
}

TEST_F(ProcessorTest, MalformedChunksChangeNothing)
{
    const juce::String valid = "<TessalinePitchProcessorSettings Pitch=\"0.9\" IsDimensionLinked=\"0\"/>";
    std::vector<std::pair<const char*, juce::MemoryBlock>> cases;
    cases.emplace_back("empty", juce::MemoryBlock());
    // Magic and a length of 1, but no text and no terminator, so it is shorter than the nine-byte
    // frame.
    cases.emplace_back("eight bytes", juce::MemoryBlock("VC2!\x01\0\0\0", 8));
    auto badMagic = binaryXml(valid.toStdString());
    // The valid chunk with its first magic byte overwritten.
    static_cast<char*>(badMagic.getData())[0] = 'X';
    cases.emplace_back("bad magic", badMagic);
    // binaryXml's second argument overrides the length field.
    cases.emplace_back("zero length", binaryXml(valid.toStdString(), 0));
    // As a signed 32-bit value this length has its top bit set, so it reads as negative.
    cases.emplace_back("negative length", binaryXml(valid.toStdString(), 0x80000010u));
    // Dropping five characters cuts the last attribute's value and the tag's closing, which leaves
    // IsDimensionLinked= open.
    cases.emplace_back("truncated xml", binaryXml(valid.dropLastCharacters(5).toStdString()));
    cases.emplace_back("not xml", binaryXml("hello there"));
    cases.emplace_back("wrong root", binaryXml("<OtherSettings Pitch=\"0.9\"/>"));
    cases.emplace_back("NaN value", binaryXml("<TessalinePitchProcessorSettings Pitch=\"0.9\" Timbre=\"nan\"/>"));
    cases.emplace_back("infinite value", binaryXml("<TessalinePitchProcessorSettings Pitch=\"inf\"/>"));
    cases.emplace_back("text value", binaryXml("<TessalinePitchProcessorSettings Pitch=\"0.9\" DryWet=\"half\"/>"));
    // A fixed seed keeps the noise the same from run to run.
    juce::Random random(1234);
    juce::MemoryBlock noise(4000);
    random.fillBitsRandomly(noise.getData(), noise.getSize());
    cases.emplace_back("noise", noise);

    for (const auto& [name, chunk] : cases)
    {
        SCOPED_TRACE(name);
        TessalinePluginV2 p(engines.make());
        // Dry/wet at 0.3 makes the state differ from the defaults, so a chunk that reset the
        // instance would change the saved bytes.
        setParameter(p, dryWetDefinition.index, 0.3f);
        const auto before = chunkOf(p);
        p.setStateInformation(chunk.getData(), int(chunk.getSize()));
        // Byte equality covers every setting at once.
        EXPECT_EQ(chunkOf(p), before);
    }
    // The valid chunk the cases were made from does change the state.
    TessalinePluginV2 p(engines.make());
    const auto chunk = binaryXml(valid.toStdString());
    p.setStateInformation(chunk.getData(), int(chunk.getSize()));
    EXPECT_FLOAT_EQ(getParameter(p, pitchDefinition.index), 0.9f);
}
