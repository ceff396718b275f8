// Fuzzing the processor's state chunk in-process: a real chunk, mutated for a bounded time
// (seed printed) after a fixed corpus, loaded into a prepared processor under the C locale
// and under one with a decimal comma. A chunk is either refused (the state stays as it was,
// to the byte) or taken, and then what the processor saves reloads to the same bytes.

#include <clocale>

#include <gtest/gtest.h>

#include "support/ChunkFuzz.h"
#include "support/ProcessorFixture.h"
#include "support/StateChunks.h"
#include "support/SettingsChecks.h"

using namespace TessalinePitchV2;
using namespace TessalinePitchV2::test;

namespace
{
class StateFuzzTest : public ProcessorTest
{
protected:
    StateFuzzTest()
    {
        subject = makePrepared(48000.0, 256);
        mirror = makePrepared(48000.0, 256);
        setParameter(*subject, dimensionLinkDefinition.index, 0.0f);
        setParameter(*subject, pitchDefinition.index, 0.7f);
        setParameter(*subject, timbreDefinition.index, 0.35f);
        setParameter(*subject, dimensionLinkDefinition.index, 1.0f);
        setParameter(*subject, delaySyncDefinition.index, 0.0f);
        setParameter(*subject, dryWetDefinition.index, 0.8f);
        setParameter(*subject, feedbackDefinition.index, 0.3f);
        setParameter(*subject, voicingDefinition.index, 0.6f);
        subject->findParameterByIndex(feedbackDelayDefinition.index)->setIntegerValue(620);
        real = chunkOf(*subject);
    }

    // One mutant through the subject; the subject is back at the real chunk afterwards.
    void check(const vnt::fuzz::Mutant& mutant)
    {
        SCOPED_TRACE(mutant.kind);
        loadChunk(*subject, mutant.bytes);
        const auto after = chunkOf(*subject);
        if (after != real)
        {
            ++taken;
            const auto xml = juce::AudioProcessor::getXmlFromBinary(after.getData(), int(after.getSize()));
            ASSERT_NE(xml, nullptr);
            vnt::checks::expectWellFormedSettings(*xml);
            loadChunk(*mirror, after);
            ASSERT_EQ(chunkOf(*mirror), after) << xml->toString().toStdString();
            loadChunk(*subject, real);
            ASSERT_EQ(chunkOf(*subject), real);
        }
        ++cases;
    }

    std::unique_ptr<TessalinePluginV2> subject;
    std::unique_ptr<TessalinePluginV2> mirror;
    juce::MemoryBlock real;
    int cases = 0;
    int taken = 0;
};
} // namespace

TEST_F(StateFuzzTest, FixedCorpus)
{
    for (const auto& mutant : vnt::fuzz::fixedCorpus(real))
    {
        check(mutant);
        if (HasFatalFailure())
            return;
    }
    std::cout << cases << " fixed cases, " << taken << " taken" << std::endl;
}

TEST_F(StateFuzzTest, RandomMutationsForABoundedTime)
{
    const auto seed = vnt::fuzz::seedFromEnvironment();
    const double seconds = vnt::fuzz::secondsFromEnvironment(3.0);
    vnt::fuzz::printSeed("processor state fuzz", seed, seconds);
    RecordProperty("seed", std::to_string(seed));
    juce::Random random(seed);
    const auto end = juce::Time::getMillisecondCounterHiRes() + seconds * 1000.0;
    const std::string previous = std::setlocale(LC_ALL, nullptr);
    while (juce::Time::getMillisecondCounterHiRes() < end)
    {
        // Hosts may run under a locale with a decimal comma; the chunk must not care.
        std::setlocale(LC_ALL, (cases / 50) % 2 == 0 ? "C" : "de_DE.UTF-8");
        check(vnt::fuzz::mutate(real, random));
        if (HasFatalFailure())
            break;
    }
    std::setlocale(LC_ALL, previous.c_str());
    std::cout << cases << " random cases, " << taken << " taken (seed " << seed << ")" << std::endl;
    EXPECT_GT(cases, 0);
}
