// The state chunk against what hosts, projects and machines throw at it: other locales,
// randomised host runs whose chunks must reload to the same bytes, damaged and oversized
// chunks, chunks without values, the host's view of the link offset, and unusable rates and
// tempi.

#include <cfloat>
#include <clocale>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <optional>
#include <utility>
#include <thread>

#include <gtest/gtest.h>

#include "processor/ParameterFeedbackDelayTime.h"
#include "processor/TessalineStateChunk.h"
#include "support/ProcessorFixture.h"
#include "support/StateChunks.h"
#include "support/SettingsChecks.h"
#include "support/TempoPlayHead.h"

using namespace TessalinePitchV2;
using namespace TessalinePitchV2::test;

namespace
{
// Switches the process locale for a scope, as a host may do for its whole process.
class ScopedLocale
{
public:
    // The current name is copied into a string before the next setlocale call, since that call may
    // overwrite the buffer the returned pointer refers to.
    explicit ScopedLocale(const char* name)
    {
        const char* current = std::setlocale(LC_ALL, nullptr);
        // A null name falls back to "C", so the destructor always has a locale to restore.
        previous = current != nullptr ? current : "C";
        // ok is false when the named locale is not installed; setlocale then leaves the process
        // locale as it was.
        ok = std::setlocale(LC_ALL, name) != nullptr;
    }
    ~ScopedLocale() { std::setlocale(LC_ALL, previous.c_str()); }
    bool ok = false;

private:
    std::string previous;
};

constexpr const char* commaLocale = "de_DE.UTF-8";

// The ASSERT returns only from this helper, and the calling test goes on.
void expectWellFormed(const juce::MemoryBlock& chunk)
{
    const auto xml = xmlOf(chunk);
    ASSERT_NE(xml, nullptr);
    vnt::checks::expectWellFormedSettings(*xml);
}
} // namespace

// --- locales ---------------------------------------------------------------------------

TEST_F(ProcessorTest, ChunksCrossLocalesInBothDirections)
{
    {
        // The probe sits in its own block so the locale is restored before the loop. A missing
        // locale stops the test with a hint, instead of letting it pass without testing anything.
        const ScopedLocale probe(commaLocale);
        ASSERT_TRUE(probe.ok) << commaLocale << " is not installed (tools/install-deps.sh generates it)";
    }
    struct Direction
    {
        const char* saveUnder;
        const char* loadUnder;
    };
    // The chunk is saved under C and loaded under the comma locale, then the reverse.
    for (const auto& [saveUnder, loadUnder] : { Direction{ "C", commaLocale }, Direction{ commaLocale, "C" } })
    {
        SCOPED_TRACE(std::string(saveUnder) + " -> " + loadUnder);
        juce::MemoryBlock chunk;
        {
            // The block ends, and the locale is restored, before the load below.
            const ScopedLocale locale(saveUnder);
            auto a = makePrepared();
            setParameter(*a, dimensionLinkDefinition.index, 0.0f);
            setParameter(*a, pitchDefinition.index, 0.8125f);
            setParameter(*a, timbreDefinition.index, 0.3f);
            setParameter(*a, dryWetDefinition.index, 0.55f);
            setParameter(*a, feedbackDefinition.index, 0.25f);
            // The float 0.55 widened to double and written to 15 significant digits reads
            // 0.550000011920929.
            chunk = chunkOf(*a);
            // The text itself is the C form under any locale.
            EXPECT_EQ(xmlOf(chunk)->getStringAttribute("DryWet"), "0.550000011920929");
        }
        const ScopedLocale locale(loadUnder);
        auto b = makePrepared();
        loadChunk(*b, chunk);
        EXPECT_FLOAT_EQ(getParameter(*b, pitchDefinition.index), 0.8125f);
        EXPECT_FLOAT_EQ(getParameter(*b, timbreDefinition.index), 0.3f);
        EXPECT_FLOAT_EQ(getParameter(*b, dryWetDefinition.index), 0.55f);
        EXPECT_FLOAT_EQ(getParameter(*b, feedbackDefinition.index), 0.25f);
        // Identical bytes show that every value came through the change of locale unaltered.
        EXPECT_EQ(chunkOf(*b), chunk);
    }
}

// --- what is written is what comes back -------------------------------------------------

TEST_F(ProcessorTest, RandomHostRunsSaveChunksThatReloadToTheSameBytes)
{
    // 8 kHz is among the rates, and there the delay in effect may be raised above the set delay.
    const double rates[] = { 8000.0, 11025.0, 22050.0, 32000.0, 44100.0, 48000.0, 88200.0, 96000.0, 192000.0, 384000.0 };
    // The tempi include a denormal, zero, negative, infinite, NaN and huge values as well as
    // usable ones.
    const double tempi[] = { 1e-320, 1e-6, 0.5, 20.0, 33.3, 120.0, 174.0, 999.0, 5000.0, DBL_MAX,
                             std::numeric_limits<double>::infinity(), std::nan(""), -90.0, 0.0 };
    // Values below 0, above 1 and non-finite are passed straight to setValue.
    const float values[] = { 0.0f, 1.0f, 0.5f, -0.41f, 1.7f, std::nanf(""), std::numeric_limits<float>::infinity(), 1e-30f };
    const juce::AudioChannelSet sets[] = { juce::AudioChannelSet::mono(), juce::AudioChannelSet::stereo(),
                                           juce::AudioChannelSet::create5point1(),
                                           juce::AudioChannelSet::ambisonic(2) };
    // A fixed seed makes every run repeatable, and the run number appears in the trace.
    const auto seed = juce::int64(20261214);
    juce::Random random(seed);
    for (int run = 0; run < 60; ++run)
    {
        SCOPED_TRACE("run " + std::to_string(run));
        const double rate = rates[random.nextInt(int(std::size(rates)))];
        const auto& set = sets[random.nextInt(int(std::size(sets)))];
        // maxBlock lies in 1..2048, while the blocks below reach up to 4095 frames, longer than
        // announced.
        const int maxBlock = 1 + random.nextInt(2048);
        auto a = makePrepared(rate, maxBlock, set);
        TempoPlayHead playHead;
        playHead.bpm = tempi[random.nextInt(int(std::size(tempi)))];
        a->setPlayHead(&playHead);
        juce::AudioBuffer<float> buffer(set.size(), 4096);
        juce::MidiBuffer midi;
        for (int step = 0; step < 40; ++step)
        {
            // Values 0 to 5 pick one of six changes. For 6 and 7 the step only runs a block.
            const int what = random.nextInt(8);
            const int index = random.nextInt(numParameters);
            // The parameter is drawn on every step but used only by the first three changes.
            auto* parameter = a->findParameterByIndex(index);
            if (what == 0)
                parameter->setValue(values[random.nextInt(int(std::size(values)))]);
            else if (what == 1)
                parameter->setValue(random.nextFloat());
            else if (what == 2)
                parameter->setValueNotifyingHost(random.nextFloat());
            else if (what == 3)
                a->findParameterByIndex(delaySyncDefinition.index)->setValue(random.nextBool() ? 1.0f : 0.0f);
            else if (what == 4)
                playHead.bpm = tempi[random.nextInt(int(std::size(tempi)))];
            else if (what == 5)
                a->findParameterByIndex(random.nextBool() ? pitchDefinition.index : timbreDefinition.index)
                    ->setValueAndNotify(random.nextFloat() * 1.4f - 0.2f);
            // A block (sometimes empty, sometimes longer than announced) with MIDI.
            const int n = random.nextInt(5) == 0 ? 0 : random.nextInt(4096);
            // setSize keeps no old content and avoids reallocating, so the buffer's 4096-frame
            // allocation is reused for every smaller block.
            buffer.setSize(set.size(), n, false, false, true);
            for (int c = 0; c < set.size(); ++c)
                for (int i = 0; i < n; ++i)
                    buffer.setSample(c, i, random.nextFloat() * 2.0f - 1.0f);
            midi.clear();
            // About one block in three gets a note-on, and one in three a pitch-wheel message,
            // both at sample 0.
            if (random.nextInt(3) == 0)
                midi.addEvent(juce::MidiMessage::noteOn(1, random.nextInt(128), juce::uint8(100)), 0);
            if (random.nextInt(3) == 0)
                midi.addEvent(juce::MidiMessage::pitchWheel(1, random.nextInt(16384)), 0);
            // The callback lock is held around processBlock, as a host holds it.
            const juce::ScopedLock lock(a->getCallbackLock());
            a->processBlock(buffer, midi);
        }
        const auto saved = chunkOf(*a);
        // Whatever the run did, the save must parse and pass the settings checks.
        expectWellFormed(saved);

        // Into a fresh instance prepared as the first was, and into one loaded before its prepare.
        auto b = makePrepared(rate, maxBlock, set);
        loadChunk(*b, saved);
        EXPECT_EQ(chunkOf(*b), saved) << xmlOf(saved)->toString().toStdString() << "\n"
                                      << xmlOf(chunkOf(*b))->toString().toStdString();
        // c is loaded before it has a layout or a prepare. The same bytes afterwards show that the
        // later prepare leaves the loaded settings as they were.
        TessalinePluginV2 c(engines.make());
        loadChunk(c, saved);
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add(set);
        layout.outputBuses.add(set);
        // The layout must be accepted, or c would not be prepared as a was.
        ASSERT_TRUE(c.setBusesLayout(layout));
        c.prepareToPlay(rate, maxBlock);
        EXPECT_EQ(chunkOf(c), saved) << xmlOf(saved)->toString().toStdString() << "\n"
                                     << xmlOf(chunkOf(c))->toString().toStdString();
        // playHead is destroyed before a at the end of the iteration, so a's pointer to it is
        // cleared first.
        a->setPlayHead(nullptr);
    }
}

// Worked cases: 1e-6 is raised to the lower limit of 1, and DBL_MAX and 1e39 are brought down to
// the upper limit of 1000. 97.5 is stored unchanged, and the denormal leaves the default 120.
TEST_F(ProcessorTest, ExtremeHostTempiAreLimitedBeforeTheyAreStored)
{
    struct Case
    {
        double hostBpm;
        float stored;
    };
    // A denormal tempo reads as 0 in a block (denormals are flushed there) and is ignored.
    const Case cases[] = { { 1e-320, 120.0f }, { 1e-6, 1.0f }, { DBL_MAX, 1000.0f }, { 1e39, 1000.0f }, { 97.5, 97.5f } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.hostBpm);
        auto p = makePrepared();
        TempoPlayHead playHead;
        playHead.bpm = c.hostBpm;
        p->setPlayHead(&playHead);
        // One block of 512 silent frames makes the processor read the play head's tempo.
        run(*p, { std::vector<float>(512), std::vector<float>(512) }, 512);
        // Detached before playHead leaves scope.
        p->setPlayHead(nullptr);
        EXPECT_EQ(p->getBpm(), c.stored);
        // A slow tempo's note lengths in milliseconds stay inside the delay's range.
        setParameter(*p, delaySyncDefinition.index, 1.0f);
        setParameter(*p, delaySyncDefinition.index, 0.0f);
        // Whatever the round trip through note lengths gave at the stored tempo, the chunk must
        // still pass the settings checks.
        const auto chunk = chunkOf(*p);
        expectWellFormed(chunk);
    }
}

TEST_F(ProcessorTest, UnusableRatesMakeNoEngineAndKeepTheDryPath)
{
    // The rates are NaN, infinite, negative, zero and far beyond any real rate.
    for (double rate : { std::nan(""), std::numeric_limits<double>::infinity(), -44100.0, 0.0, 1e300 })
    {
        SCOPED_TRACE(rate);
        auto p = makePrepared(rate, 256);
        // No engine is made, so the reported latency stays at the initial value.
        EXPECT_EQ(p->getLatencySamples(), TessalinePluginV2::initialLatencySamples);
        // A unit impulse at frame 0, followed by 4095 zeros.
        const std::vector<float> impulse = [] { std::vector<float> v(4096); v[0] = 1.0f; return v; }();
        const auto out = run(*p, { impulse, impulse }, 256);
        for (const auto& channel : out)
            for (float y : channel)
                ASSERT_TRUE(std::isfinite(y));
        expectWellFormed(chunkOf(*p));
    }
}

// --- what a chunk may hold ----------------------------------------------------------------

TEST_F(ProcessorTest, MissingValuesMeanTheDefaults)
{
    auto p = makePrepared();
    // Dry/wet is moved first, so a load that skipped missing values would leave 0.2 in place.
    setParameter(*p, dryWetDefinition.index, 0.2f);
    // A settings element with no attributes at all.
    loadChunk(*p, binaryXml("<TessalinePitchProcessorSettings/>"));
    for (int i = 0; i < numParameters; ++i)
    {
        // The delay is checked through its integer value below instead.
        if (i != feedbackDelayDefinition.index)
        {
            EXPECT_FLOAT_EQ(getParameter(*p, i), p->findParameterByIndex(i)->getDefaultValue()) << i;
        }
    }
    EXPECT_EQ(p->findParameterByIndex(feedbackDelayDefinition.index)->getIntegerValue(),
              ParameterFeedbackDelayTime::defaultIntegerValue);
    // The result saves the same bytes as a new prepared instance.
    EXPECT_EQ(chunkOf(*p), chunkOf(*makePrepared()));
}

TEST_F(ProcessorTest, HostSeesTheLinkOffsetInsideTheUnitRange)
{
    struct Case
    {
        float pitch, timbre;
    };
    // With o = pitch - timbre in -1..1, the host value is (o + 1) / 2. For 0.25 and 0.75, o = -0.5
    // gives 0.25; 0 and 1 give 0, and 1 and 0 give 1, the two ends of the range.
    for (const auto& c : { Case{ 0.25f, 0.75f }, Case{ 0.8f, 0.39f }, Case{ 0.0f, 1.0f }, Case{ 1.0f, 0.0f } })
    {
        SCOPED_TRACE(c.pitch);
        auto p = makePrepared();
        // Unlink, set both, then link, so the offset comes from the two values just set.
        setParameter(*p, dimensionLinkDefinition.index, 0.0f);
        setParameter(*p, pitchDefinition.index, c.pitch);
        setParameter(*p, timbreDefinition.index, c.timbre);
        setParameter(*p, dimensionLinkDefinition.index, 1.0f);
        auto* offset = p->findParameterByIndex(linkOffsetDefinition.index);
        const float o = c.pitch - c.timbre;
        EXPECT_GE(offset->getValue(), 0.0f);
        EXPECT_LE(offset->getValue(), 1.0f);
        EXPECT_FLOAT_EQ(offset->getValue(), (o + 1.0f) / 2.0f);
        EXPECT_FLOAT_EQ(offset->getDefaultValue(), 0.5f);
        // The chunk keeps the offset itself, as projects saved before hold it.
        const auto chunk = chunkOf(*p);
        EXPECT_FLOAT_EQ(float(xmlOf(chunk)->getDoubleAttribute("DimLinkOffset")), o);
        // Moving pitch moves timbre by the offset, both inside 0..1.
        setParameter(*p, pitchDefinition.index, 0.9f);
        EXPECT_FLOAT_EQ(getParameter(*p, pitchDefinition.index) - getParameter(*p, timbreDefinition.index), o);
    }
    // An old project with a negative offset loads as before.
    auto p = makePrepared();
    // The offset -0.41 is pitch minus timbre, 0.2 - 0.61, and the link switch is written as "1.0".
    loadChunk(*p, binaryXml("<TessalinePitchProcessorSettings PluginVersion=\"2\" BPM=\"120.0\" Latency=\"7170\" "
                       "Pitch=\"0.2\" Timbre=\"0.61\" DimLinkOffset=\"-0.41\" IsDimensionLinked=\"1.0\"/>"));
    EXPECT_FLOAT_EQ(getParameter(*p, pitchDefinition.index), 0.2f);
    EXPECT_FLOAT_EQ(getParameter(*p, timbreDefinition.index), 0.61f);
    // The host value works out to (1 - 0.41) / 2 = 0.295, while the chunk keeps -0.41 itself.
    EXPECT_FLOAT_EQ(getParameter(*p, linkOffsetDefinition.index), (1.0f - 0.41f) / 2.0f);
    EXPECT_FLOAT_EQ(float(xmlOf(chunkOf(*p))->getDoubleAttribute("DimLinkOffset")), -0.41f);
}

TEST_F(ProcessorTest, DamagedOversizedAndForeignChunksAreRefusedWhole)
{
    // Most of the cases below differ from this short valid element in a single respect.
    const std::string valid = "<TessalinePitchProcessorSettings Pitch=\"0.9\" IsDimensionLinked=\"0\"/>";
    std::vector<std::pair<std::string, juce::MemoryBlock>> cases;
    // An invalid byte inside an attribute, at the end of the text.
    cases.emplace_back("invalid utf-8", binaryXml("<TessalinePitchProcessorSettings Pitch=\"1.0\xff/>"));
    // "\xc0\xae" is an overlong two-byte encoding, which UTF-8 forbids.
    cases.emplace_back("overlong utf-8", binaryXml("<TessalinePitchProcessorSettings Pitch=\"0.9\" DryWet=\"\xc0\xae\"/>"));
    // The text ends inside a three-byte sequence after the closing of the element.
    cases.emplace_back("cut utf-8", binaryXml("<TessalinePitchProcessorSettings Pitch=\"0.9\"/>\xe2\x82"));
    {
        // 30000 nested elements inside the root.
        std::string deep = "<TessalinePitchProcessorSettings Pitch=\"0.9\">";
        for (int i = 0; i < 30000; ++i)
            deep += "<a>";
        for (int i = 0; i < 30000; ++i)
            deep += "</a>";
        deep += "</TessalinePitchProcessorSettings>";
        cases.emplace_back("30000 deep", binaryXml(deep));
    }
    {
        // A million distinct attributes on the root.
        std::string bomb = "<TessalinePitchProcessorSettings Pitch=\"0.9\"";
        for (int i = 0; i < 1000000; ++i)
            bomb += " a" + std::to_string(i) + "=\"1\"";
        bomb += "/>";
        cases.emplace_back("million attributes", binaryXml(bomb));
    }
    {
        // Just above the limit, otherwise valid: padding inside the tag.
        std::string big = valid;
        // maxChunkBytes spaces before the closing "/>" push the chunk over the limit, while the
        // text stays valid XML.
        big.insert(big.size() - 2, size_t(TessalineStateChunk::maxChunkBytes), ' ');
        cases.emplace_back("above the size limit", binaryXml(big));
    }
    // count is the total number of attributes: Pitch and IsDimensionLinked plus count - 2 more. So
    // withAttributes(maxAttributes + 1) is one above the bound.
    const auto withAttributes = [](int count)
    {
        std::string text = "<TessalinePitchProcessorSettings Pitch=\"0.9\" IsDimensionLinked=\"0\"";
        for (int i = 2; i < count; ++i)
            text += " a" + std::to_string(i) + "=\"1\"";
        return text + "/>";
    };
    cases.emplace_back("attributes above the bound", binaryXml(withAttributes(TessalineStateChunk::maxAttributes + 1)));
    // A name repeated on one element is not well-formed XML.
    cases.emplace_back("repeated attribute",
                       binaryXml("<TessalinePitchProcessorSettings Pitch=\"0.9\" Pitch=\"0.1\" IsDimensionLinked=\"0\"/>"));
    // A repeat anywhere is not XML: in the editor's element and inside it, and in any other
    // child, whose content this version passes over.
    cases.emplace_back("repeated attribute in the editor's element",
                       binaryXml("<TessalinePitchProcessorSettings Pitch=\"0.9\" IsDimensionLinked=\"0\">"
                                 "<Editor LastHeight=\"400\" LastHeight=\"500\"/></TessalinePitchProcessorSettings>"));
    cases.emplace_back("repeated attribute inside the editor's element",
                       binaryXml("<TessalinePitchProcessorSettings Pitch=\"0.9\" IsDimensionLinked=\"0\"><Editor>"
                                 "<HeadPanel><ViewSelektor view=\"1\" view=\"2\"/></HeadPanel>"
                                 "</Editor></TessalinePitchProcessorSettings>"));
    cases.emplace_back("repeated attribute in another child",
                       binaryXml("<TessalinePitchProcessorSettings Pitch=\"0.9\" IsDimensionLinked=\"0\">"
                                 "<Future a=\"1\" a=\"2\"/></TessalinePitchProcessorSettings>"));
    cases.emplace_back("repeated attribute inside another child",
                       binaryXml("<TessalinePitchProcessorSettings Pitch=\"0.9\" IsDimensionLinked=\"0\"><Future>"
                                 "<Deeper a=\"1\" a=\"2\"/></Future></TessalinePitchProcessorSettings>"));
    // i runs from 0 to maxAttributes inclusive, which puts one attribute above the bound on a
    // child rather than on the root.
    for (const char* child : { "Editor", "Future" })
    {
        std::string crowded = std::string("<TessalinePitchProcessorSettings Pitch=\"0.9\" IsDimensionLinked=\"0\"><") + child;
        for (int i = 0; i <= TessalineStateChunk::maxAttributes; ++i)
            crowded += " a" + std::to_string(i) + "=\"1\"";
        cases.emplace_back(std::string("attributes above the bound in the child ") + child,
                           binaryXml(crowded + "/></TessalinePitchProcessorSettings>"));
    }
    // A decimal comma in a number refuses the chunk, rather than being read as some other value.
    cases.emplace_back("decimal comma", binaryXml("<TessalinePitchProcessorSettings Pitch=\"0,9\"/>"));
    // A version that is not a number refuses the whole chunk.
    cases.emplace_back("text version", binaryXml("<TessalinePitchProcessorSettings Pitch=\"0.9\" PluginVersion=\"two\"/>"));

    for (const auto& [name, chunk] : cases)
    {
        SCOPED_TRACE(name);
        // The reader is checked on its own first, and then the processor loads the same chunk.
        EXPECT_FALSE(TessalineStateChunk::read(chunk.getData(), int(chunk.getSize())).has_value());
        auto p = makePrepared();
        // Dry/wet at 0.3 makes any partial load show in the saved bytes.
        setParameter(*p, dryWetDefinition.index, 0.3f);
        const auto before = chunkOf(*p);
        loadChunk(*p, chunk);
        EXPECT_EQ(chunkOf(*p), before);
    }

    // The same documents within the bounds are taken: padding up to the limit, elements and
    // attributes up to their bounds, and a later version's children, the same name on sibling
    // elements included.
    std::string big = valid;
    // The text is padded to maxChunkBytes - 9 bytes, so with the nine frame bytes the chunk sits
    // exactly at the limit.
    big.insert(big.size() - 2, size_t(TessalineStateChunk::maxChunkBytes - 9) - big.size(), ' ');
    std::string nested = "<TessalinePitchProcessorSettings Pitch=\"0.9\" IsDimensionLinked=\"0\"><Editor>";
    // Nested elements inside Editor, their count set from maxElements.
    for (int i = 0; i < TessalineStateChunk::maxElements / 2 - 2; ++i)
        nested += "<a>";
    for (int i = 0; i < TessalineStateChunk::maxElements / 2 - 2; ++i)
        nested += "</a>";
    nested += "</Editor></TessalinePitchProcessorSettings>";
    // Two sibling Deeper elements share a name, and the same attribute names appear on different
    // elements; neither is a repeat.
    const std::string laterChildren = "<TessalinePitchProcessorSettings Pitch=\"0.9\" IsDimensionLinked=\"0\">"
                                      "<Future a=\"1\" b=\"2\"><Deeper a=\"1\" b=\"2\"/><Deeper a=\"3\"/></Future>"
                                      "</TessalinePitchProcessorSettings>";
    // Each of these documents must be taken, which Pitch reaching 0.9 shows.
    for (const auto& text : { big, nested, withAttributes(TessalineStateChunk::maxAttributes), laterChildren })
    {
        auto p = makePrepared();
        loadChunk(*p, binaryXml(text));
        EXPECT_FLOAT_EQ(getParameter(*p, pitchDefinition.index), 0.9f);
    }
}

TEST_F(ProcessorTest, ALaterVersionsAdditionsAndUnusableTempiLeaveEverySettingRestored)
{
    // Every parameter away from its default, linked at an offset, the delay in milliseconds.
    auto a = makePrepared();
    // The link goes off first and on last, so pitch and timbre are set apart and the offset is
    // 0.8125 - 0.3 = 0.5125.
    const std::pair<const ParameterDefinition*, float> settings[] = {
        { &dimensionLinkDefinition, 0.0f }, { &pitchDefinition, 0.8125f },   { &timbreDefinition, 0.3f },
        { &voicingDefinition, 0.6f },       { &freezeDefinition, 1.0f },     { &feedbackDefinition, 0.25f },
        { &dryWetDefinition, 0.55f },       { &delaySyncDefinition, 0.0f },  { &dimensionLinkDefinition, 1.0f },
    };
    for (const auto& [definition, value] : settings)
        setParameter(*a, definition->index, value);
    a->findParameterByIndex(feedbackDelayDefinition.index)->setIntegerValue(750);
    const auto saved = chunkOf(*a);

    struct Case
    {
        const char* what;
        std::function<void(juce::XmlElement&)> change;
    };
    // attribute builds a change that sets one attribute to raw text.
    const auto attribute = [](const char* name, const char* text)
    { return [=](juce::XmlElement& xml) { xml.setAttribute(name, text); }; };
    // The cases cover unknown additions and unusable BPM and Latency values.
    const Case cases[] = {
        { "an attribute and a child element of a later version",
          [](juce::XmlElement& xml)
          {
              xml.setAttribute("FormantShape", "0.7");
              xml.createNewChildElement("Modulation")->setAttribute("Rate", 2.5);
          } },
        { "BPM 0.0", attribute("BPM", "0.0") },
        { "BPM -5", attribute("BPM", "-5") },
        { "BPM inf", attribute("BPM", "inf") },
        { "BPM nan", attribute("BPM", "nan") },
        { "BPM in words", attribute("BPM", "fast") },
        { "Latency 0", attribute("Latency", "0") },
        { "Latency -1", attribute("Latency", "-1") },
        { "Latency inf", attribute("Latency", "inf") },
        { "empty Latency", attribute("Latency", "") },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        auto xml = xmlOf(saved);
        ASSERT_NE(xml, nullptr);
        c.change(*xml);
        juce::MemoryBlock chunk;
        // copyXmlToBinary writes the changed element back into the chunk frame.
        juce::AudioProcessor::copyXmlToBinary(*xml, chunk);
        auto b = makePrepared();
        loadChunk(*b, chunk);
        for (int i = 0; i < numParameters; ++i)
            EXPECT_EQ(getParameter(*b, i), getParameter(*a, i)) << b->findParameterByIndex(i)->getId();
        EXPECT_EQ(b->findParameterByIndex(feedbackDelayDefinition.index)->getIntegerValue(), 750);
        // A tempo taken as absent keeps the instance's own, which is the one saved here.
        EXPECT_EQ(chunkOf(*b), saved) << xmlOf(chunkOf(*b))->toString().toStdString();
    }
}

// --- threads -----------------------------------------------------------------------------

// A host thread moves the delay while another prepares at a new rate: the rate the
// parameter converts with is the processor's own atomic copy (run under ThreadSanitizer to
// see the difference), and it follows the prepare.
TEST_F(ProcessorTest, DelayConvertsWithTheRateOfTheLastPrepare)
{
    auto p = makePrepared(44100.0);
    // The cast gives access to the integer interface and to the processing value.
    auto* delay = dynamic_cast<ParameterFeedbackDelayTime*>(p->findParameterByIndex(feedbackDelayDefinition.index));
    ASSERT_NE(delay, nullptr);
    setParameter(*p, delaySyncDefinition.index, 0.0f);
    std::atomic<bool> done{ false };
    // The host thread sweeps the delay through 0..0.99 until the main thread sets done.
    std::thread host([&] {
        for (int i = 0; !done.load(); ++i)
            delay->setValue(float(i % 100) / 100.0f);
    });
    // These prepares run while the host thread keeps calling setValue.
    for (double rate : { 48000.0, 96000.0, 22050.0, 44100.0 })
        p->prepareToPlay(rate, 512);
    done = true;
    host.join();
    // Once the thread has joined, a final prepare fixes the rate to check against.
    p->prepareToPlay(96000.0, 512);
    delay->setIntegerValue(1000);
    // 1000 ms at 96 kHz is 96000 samples, and the processing value expected is that less
    // testLatency.
    EXPECT_FLOAT_EQ(delay->getProcessingValue(), float(96000 - testLatency));
}
