// Fuzzing the built bundle's state through its VST3 interface, as a host restores a damaged
// project: the component chunk the bundle writes (the VST2-compatible header, the settings,
// the framework's private data) mutated for a bounded time (seed printed) after a fixed
// corpus. The bundle either keeps its settings or takes the chunk, and then what it saves
// reloads to the same settings; projects stored in the VST2 forms still load. The fixed corpus
// adds the framing the wrapper reads itself: short states ending in its private section and
// preset entries outside the data.

#include <cstring>

#include <gtest/gtest.h>

#include "PluginHost.h"
#include "support/BundleState.h"
#include "support/ChunkFuzz.h"
#include "support/SettingsChecks.h"

namespace
{
const juce::String bundle{ VNT_VST3_BUNDLE };

using vnt::bundle::componentChunkOf;
using vnt::bundle::setComponentChunk;
using vnt::bundle::settingsOf;

juce::String settingsTextOf(juce::AudioPluginInstance& p)
{
    const auto xml = settingsOf(p);
    return xml != nullptr ? xml->toString() : juce::String();
}

class BundleStateFuzzTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        subject = load();
        mirror = load();
        ASSERT_NE(subject, nullptr);
        ASSERT_NE(mirror, nullptr);
        vnthost::SetParameter(*subject, "IsDimensionLinked", 0.0f);
        vnthost::SetParameter(*subject, "Pitch", 0.7f);
        vnthost::SetParameter(*subject, "Timbre", 0.4f);
        vnthost::SetParameter(*subject, "IsDimensionLinked", 1.0f);
        vnthost::SetParameter(*subject, "DryWet", 0.8f);
        vnthost::SetParameter(*subject, "Feedback", 0.3f);
        vnthost::SetParameter(*subject, "IsDelaySynced", 0.0f);
        real = componentChunkOf(*subject);
        realSettings = settingsTextOf(*subject);
        ASSERT_TRUE(realSettings.isNotEmpty());
    }

    static std::unique_ptr<juce::AudioPluginInstance> load()
    {
        juce::String error;
        auto plugin = vnthost::LoadPlugin(bundle, 44100.0, 512, error);
        EXPECT_NE(plugin, nullptr) << error;
        return plugin;
    }

    void check(const vnt::fuzz::Mutant& mutant)
    {
        SCOPED_TRACE(mutant.kind);
        setComponentChunk(*subject, mutant.bytes);
        const auto after = settingsTextOf(*subject);
        ASSERT_TRUE(after.isNotEmpty());
        if (after != realSettings)
        {
            ++taken;
            const auto xml = settingsOf(*subject);
            vnt::checks::expectWellFormedSettings(*xml);
            setComponentChunk(*mirror, componentChunkOf(*subject));
            ASSERT_EQ(settingsTextOf(*mirror), after);
            setComponentChunk(*subject, real);
            ASSERT_EQ(settingsTextOf(*subject), realSettings);
        }
        ++cases;
    }

    juce::ScopedJuceInitialiser_GUI juce;
    std::unique_ptr<juce::AudioPluginInstance> subject;
    std::unique_ptr<juce::AudioPluginInstance> mirror;
    juce::MemoryBlock real;
    juce::String realSettings;
    int cases = 0;
    int taken = 0;
};
} // namespace

TEST_F(BundleStateFuzzTest, FixedCorpus)
{
    auto corpus = vnt::fuzz::fixedCorpus(real);
    for (auto& mutant : vnt::fuzz::wrapperFramingCorpus())
        corpus.push_back(std::move(mutant));
    for (const auto& mutant : corpus)
    {
        check(mutant);
        if (HasFatalFailure())
            return;
    }
    std::cout << cases << " fixed cases, " << taken << " taken" << std::endl;
}

TEST_F(BundleStateFuzzTest, RandomMutationsForABoundedTime)
{
    const auto seed = vnt::fuzz::seedFromEnvironment();
    const double seconds = vnt::fuzz::secondsFromEnvironment(3.0);
    vnt::fuzz::printSeed("bundle state fuzz", seed, seconds);
    RecordProperty("seed", std::to_string(seed));
    juce::Random random(seed);
    const auto end = juce::Time::getMillisecondCounterHiRes() + seconds * 1000.0;
    while (juce::Time::getMillisecondCounterHiRes() < end)
    {
        check(vnt::fuzz::mutate(real, random));
        if (HasFatalFailure())
            break;
    }
    std::cout << cases << " random cases, " << taken << " taken (seed " << seed << ")" << std::endl;
    EXPECT_GT(cases, 0);
}

// Projects of the VST2 kind: the settings in a bare "CcnK" bank and behind a "VstW" header, as
// the bundle writes them itself, load.
TEST_F(BundleStateFuzzTest, StoredVst2FormsStillLoad)
{
    const auto at = vnt::fuzz::findSettings(real);
    ASSERT_GE(at, 16u);
    ASSERT_EQ(std::memcmp(static_cast<const char*>(real.getData()) + 16, "CcnK", 4), 0);
    const juce::MemoryBlock bank(static_cast<const char*>(real.getData()) + 16, real.getSize() - 16);
    for (const juce::MemoryBlock* form : std::initializer_list<const juce::MemoryBlock*>{ &real, &bank })
    {
        auto fresh = load();
        ASSERT_NE(fresh, nullptr);
        setComponentChunk(*fresh, *form);
        EXPECT_EQ(settingsTextOf(*fresh), realSettings);
    }
}
