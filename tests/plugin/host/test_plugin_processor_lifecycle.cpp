// TessalinePluginV2's lifecycle: construction, preparation, latency, release, the editor and
// its look-and-feel, and what it tells the host.

#include <gtest/gtest.h>

#include "processor/TessalineBusLayouts.h"
#include "support/ProcessorFixture.h"

using namespace TessalinePitchV2;
using namespace TessalinePitchV2::test;

namespace
{
juce::int32 fourCharacters(const char* c)
{
    return juce::int32(juce::uint32(c[0]) << 24 | juce::uint32(c[1]) << 16 | juce::uint32(c[2]) << 8 | juce::uint32(c[3]));
}
} // namespace

TEST_F(ProcessorTest, ConstructedProcessorReportsItsLatencyAndParametersInHostOrder)
{
    TessalinePluginV2 p(engines.make());
    EXPECT_EQ(p.getLatencySamples(), 7170);
    EXPECT_EQ(p.getLatencySamplesState(), 7170);
    EXPECT_EQ(p.getName(), "TessalinePitchV2");
    EXPECT_EQ(p.getPitcher(), nullptr);
    EXPECT_EQ(p.getSampleRateState(), 0);

    const juce::StringArray expected{ "Pitch",    "Timbre", "Voicing",       "Freeze",        "FeedbackDelay",
                                      "Feedback", "DryWet", "IsDelaySynced", "DimLinkOffset", "IsDimensionLinked" };
    const auto& list = p.getParameters();
    ASSERT_EQ(list.size(), expected.size());
    for (int i = 0; i < list.size(); ++i)
    {
        SCOPED_TRACE(expected[i]);
        EXPECT_EQ(list[i]->getName(64), expected[i]);
        EXPECT_EQ(list[i]->isAutomatable(), i < 7);
    }
    ASSERT_NE(p.findParameterByIndex(6), nullptr);
    EXPECT_EQ(p.findParameterByIndex(6)->getName(64), "FeedbackDelay");
    EXPECT_EQ(p.findParameterByIndex(10), nullptr);
}

TEST_F(ProcessorTest, PrepareReportsThePitcherLatencyAndLowRatesKeepThePrevious)
{
    TessalinePluginV2 p(engines.make());
    p.prepareToPlay(8000.0, 512);
    EXPECT_EQ(p.getSampleRateState(), 1);
    EXPECT_EQ(p.getLatencySamples(), 7170);
    ASSERT_NE(p.getPitcher(), nullptr);
    EXPECT_FALSE(p.getPitcher()->hasEngine());

    p.prepareToPlay(44100.0, 512);
    EXPECT_EQ(p.getSampleRateState(), 0);
    EXPECT_EQ(p.getLatencySamples(), testLatency);
    EXPECT_EQ(p.getLatencySamplesState(), testLatency);
    EXPECT_EQ(p.getLatencyMilliseconds(), juce::roundToInt(testLatency * 1000.0 / 44100.0));

    p.prepareToPlay(8000.0, 512);
    EXPECT_EQ(p.getSampleRateState(), 1);
    EXPECT_EQ(p.getLatencySamples(), testLatency);
}

TEST_F(ProcessorTest, SecondPrepareBuildsANewPitcherThatTakesTheParameters)
{
    auto p = makePrepared();
    run(*p, std::vector<std::vector<float>>(2, std::vector<float>(5000, 0.1f)), 512);
    ASSERT_GT(p->getPitcher()->getFramesProduced(), 0);
    setParameter(*p, pitchDefinition.index, 1.0f); // factor 2
    p->prepareToPlay(44100.0, 512);
    ASSERT_NE(p->getPitcher(), nullptr);
    EXPECT_EQ(p->getPitcher()->getFramesProduced(), 0);

    // The stand-in engine scales by the pitch factor once it has been handed over.
    std::vector<std::vector<float>> in(2, std::vector<float>(20000, 0.25f));
    const auto out = run(*p, in, 512);
    EXPECT_FLOAT_EQ(out[0].back(), 0.5f);
    EXPECT_FLOAT_EQ(p->getPitcher()->getAppliedPitchFactor(), 2.0f);
}

TEST_F(ProcessorTest, ReleaseFreesThePitcherAndBlocksAfterwardsAreSilent)
{
    auto p = makePrepared();
    p->releaseResources();
    EXPECT_EQ(p->getPitcher(), nullptr);
    std::vector<std::vector<float>> in(2, std::vector<float>(600, 0.5f));
    const auto out = run(*p, in, 300);
    for (float v : out[1])
        ASSERT_EQ(v, 0.0f);
}

TEST_F(ProcessorTest, KeepEditorStateKeepsTheLastCopy)
{
    TessalinePluginV2 p(engines.make());
    EXPECT_EQ(p.getKeptEditorState(), nullptr);
    juce::XmlElement first("Editor"), second("Editor");
    first.setAttribute("LastHeight", 300);
    second.setAttribute("LastHeight", 420);
    p.keepEditorState(first);
    p.keepEditorState(second);
    ASSERT_NE(p.getKeptEditorState(), nullptr);
    EXPECT_EQ(p.getKeptEditorState()->getIntAttribute("LastHeight"), 420);
}

TEST_F(ProcessorTest, DestroyedInstanceLeavesNoDefaultLookAndFeelBehind)
{
    auto a = std::make_unique<TessalinePluginV2>(engines.make());
    std::unique_ptr<juce::AudioProcessorEditor> editorA(a->createEditor());
    auto* lookOfA = &editorA->getLookAndFeel();

    auto b = std::make_unique<TessalinePluginV2>(engines.make());
    const auto* defaultOfB = &juce::LookAndFeel::getDefaultLookAndFeel();
    b.reset();
    EXPECT_NE(&juce::LookAndFeel::getDefaultLookAndFeel(), defaultOfB);
    // A's editor keeps drawing with A's own look-and-feel.
    EXPECT_EQ(&editorA->getLookAndFeel(), lookOfA);
    editorA.reset();
}

TEST_F(ProcessorTest, FixedHostAnswers)
{
    TessalinePluginV2 p(engines.make());
    EXPECT_TRUE(p.acceptsMidi());
    EXPECT_FALSE(p.producesMidi());
    EXPECT_EQ(p.getTailLengthSeconds(), 0.0);
    EXPECT_EQ(p.getNumPrograms(), 1);
    EXPECT_EQ(p.getCurrentProgram(), 0);
    EXPECT_EQ(p.getProgramName(0), "Default");
    EXPECT_TRUE(p.hasEditor());
    JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE("-Wdeprecated-declarations")
    EXPECT_EQ(p.getInputChannelName(0), "1");
    EXPECT_EQ(p.getOutputChannelName(6), "7");
    EXPECT_TRUE(p.isOutputChannelStereoPair(3));
    JUCE_END_IGNORE_WARNINGS_GCC_LIKE
}

TEST_F(ProcessorTest, BusLayouts)
{
    using Set = juce::AudioChannelSet;
    struct Case
    {
        Set in, out;
        bool supported;
    };
    const Case cases[] = {
        { Set::mono(), Set::mono(), true },
        { Set::stereo(), Set::stereo(), true },
        { Set::create5point1(), Set::create5point1(), true },
        { Set::create7point1(), Set::create7point1(), true },
        { Set::create7point1point2(), Set::create7point1point2(), true },
        { Set::ambisonic(5), Set::ambisonic(5), true },
        { Set::stereo(), Set::mono(), false },
        { Set::mono(), Set::stereo(), false },
        { Set::discreteChannels(3), Set::discreteChannels(3), false },
        { Set::create7point1point4(), Set::create7point1point4(), false },
    };
    for (const auto& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add(c.in);
        layout.outputBuses.add(c.out);
        EXPECT_EQ(isSupportedBusesLayout(layout), c.supported) << c.in.getDescription() << " -> " << c.out.getDescription();
    }
}

TEST_F(ProcessorTest, AaxIdsPerMainBusConfiguration)
{
    TessalinePluginV2 p(engines.make());
    using Set = juce::AudioChannelSet;
    EXPECT_EQ(p.getAAXPluginIDForMainBusConfig(Set::mono(), Set::mono(), false), fourCharacters("jcaa"));
    EXPECT_EQ(p.getAAXPluginIDForMainBusConfig(Set::stereo(), Set::stereo(), false), fourCharacters("jcaa") + 1);
    EXPECT_EQ(p.getAAXPluginIDForMainBusConfig(Set::stereo(), Set::stereo(), true), fourCharacters("jyaa") + 1);
    EXPECT_EQ(p.getAAXPluginIDForMainBusConfig(Set::stereo(), Set::mono(), false), fourCharacters("jcaa") + 2);
    EXPECT_EQ(p.getAAXPluginIDForMainBusConfig(Set::discreteChannels(8), Set::mono(), true), fourCharacters("jyaa") + 35);
    const auto fallback = p.juce::AudioProcessor::getAAXPluginIDForMainBusConfig(Set::stereo(), Set::createLCR(), false);
    EXPECT_EQ(p.getAAXPluginIDForMainBusConfig(Set::stereo(), Set::createLCR(), false), fallback);
    EXPECT_EQ(aaxConfigurationRow(9, 9), -1);
    EXPECT_STREQ(aaxIdentity.effectIdentifier, "com.vantor.TessalinePitchV2");
    EXPECT_EQ(aaxIdentity.manufacturerId, fourCharacters("Vant"));
    EXPECT_EQ(aaxIdentity.productId, fourCharacters("TPV2"));
    EXPECT_EQ(aaxConfigurationRow(4, 4), 6);
}
