// TessalinePluginV2's lifecycle: construction, preparation, latency, release, the editor and
// its look-and-feel, and what it tells the host.

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "MessagePump.h"
#include "processor/ParameterFeedbackDelayTime.h"
#include "processor/TessalineBusLayouts.h"
#include "support/ProcessorFixture.h"

using namespace TessalinePitchV2;
using namespace TessalinePitchV2::test;

namespace
{
// Dispatches messages (the processors' timer) until done() holds, for at most ten seconds.
template <typename Condition>
bool pumpUntil(Condition done)
{
    const auto deadline = juce::Time::getMillisecondCounter() + 10000;
    while (!done() && juce::Time::getMillisecondCounter() < deadline)
        vnttest::pumpMessages(10);
    return done();
}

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

TEST_F(ProcessorTest, PrepareReportsThePitcherLatencyAndLowRatesTheDryPaths)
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

    // Without an engine the output is the dry path, whose latency a fresh instance reports.
    p.prepareToPlay(8000.0, 512);
    EXPECT_EQ(p.getSampleRateState(), 1);
    EXPECT_EQ(p.getLatencySamples(), 7170);
    EXPECT_EQ(p.getLatencySamplesState(), 7170);
}

namespace
{
// The latency reported at each rate: the engine's, which follows its transform size (doubling
// per octave of rate from 32 kHz), and below 11025 Hz (no engine) the dry path's.
int latencyAt(double rate)
{
    if (rate < 11025.0)
        return 7170;
    return rate < 32000.0 ? 3586 : rate < 64000.0 ? 7170 : rate < 128000.0 ? 14338 : rate < 256000.0 ? 28674 : 57346;
}

// Where bursts of noise fed into p come out: the lag of the best normalised correlation
// between input and output within 300 samples of `around`.
int measuredDelay(TessalinePluginV2& p, double rate, int around)
{
    const int frames = around + int(0.6 * rate) + 512;
    std::vector<float> x(size_t(frames), 0.0f);
    juce::Random random(7);
    const int period = std::max(64, int(0.13 * rate));
    for (int i = 0; i < frames; ++i)
        if (i % period < std::max(8, int(0.01 * rate)))
            x[size_t(i)] = 0.5f * (random.nextFloat() * 2.0f - 1.0f);
    std::vector<float> y(static_cast<size_t>(frames));
    juce::AudioBuffer<float> block(2, 512);
    juce::MidiBuffer midi;
    for (int start = 0; start < frames; start += 512)
    {
        const int n = std::min(512, frames - start);
        block.setSize(2, n, false, false, true);
        for (int c = 0; c < 2; ++c)
            std::copy_n(x.data() + start, n, block.getWritePointer(c));
        p.processBlock(block, midi);
        std::copy_n(block.getReadPointer(0), n, y.data() + start);
    }
    int best = -1;
    double bestScore = 0.0;
    for (int lag = std::max(0, around - 300); lag <= around + 300; ++lag)
    {
        double sum = 0.0, energy = 1e-12;
        for (int i = lag; i < frames; ++i)
        {
            sum += double(x[size_t(i - lag)]) * y[size_t(i)];
            energy += double(y[size_t(i)]) * y[size_t(i)];
        }
        if (sum / std::sqrt(energy) > bestScore)
        {
            bestScore = sum / std::sqrt(energy);
            best = lag;
        }
    }
    return best;
}
} // namespace

// Prepared again at another rate, on the library's engine, the processor reports that rate's
// latency (the dry path's below 11025 Hz), its output is late by just that, and the feedback
// delay in milliseconds stays inside its range (the latency up to 2000 ms), also at a rate so
// low that the latency passes 2000 ms.
TEST_F(ProcessorTest, EveryPrepareReportsItsOwnRatesLatencyAndKeepsTheDelayInItsRange)
{
    const std::vector<std::vector<double>> hops{
        { 384000.0, 8000.0 }, { 8000.0, 44100.0 }, { 44100.0, 96000.0, 8000.0 }, { 44100.0, 1000.0 }
    };
    for (const auto& hop : hops)
    {
        TessalinePluginV2 p;
        p.findParameterByIndex(delaySyncDefinition.index)->setValue(0.0f);
        auto& delay = static_cast<ParameterFeedbackDelayTime&>(*p.findParameterByIndex(feedbackDelayDefinition.index));
        delay.setIntegerValue(500);
        std::string path;
        for (double rate : hop)
        {
            path += (path.empty() ? "" : " -> ") + std::to_string(int(rate));
            SCOPED_TRACE(path);
            p.prepareToPlay(rate, 512);
            const int latency = latencyAt(rate);
            EXPECT_EQ(p.getLatencySamples(), latency);
            EXPECT_EQ(p.getLatencySamplesState(), latency);
            EXPECT_EQ(p.getSampleRateState(), rate < 11025.0 ? 1 : 0);
            const int shortest = std::min(int(latency * 1000.0 / rate), 2000);
            EXPECT_EQ(delay.getMinValue(), std::max(shortest, 14));
            EXPECT_EQ(delay.getMaxValue(), 2000);
            EXPECT_GE(delay.getIntegerValue(), delay.getMinValue());
            EXPECT_LE(delay.getIntegerValue(), 2000);
            EXPECT_EQ(measuredDelay(p, rate, latency), latency);
        }
    }
}

// A prepare the last preparation fits (a host's re-activation) starts the same pitcher and
// rings afresh instead of building new ones.
TEST_F(ProcessorTest, SecondPrepareAtTheSameRateStartsThePitcherAfreshAndItTakesTheParameters)
{
    auto p = makePrepared();
    run(*p, std::vector<std::vector<float>>(2, std::vector<float>(5000, 0.1f)), 512);
    ASSERT_GT(p->getPitcher()->getFramesProduced(), 0);
    const auto* first = p->getPitcher();
    const int made = engines.created;
    setParameter(*p, pitchDefinition.index, 1.0f); // factor 2
    p->prepareToPlay(44100.0, 512);
    ASSERT_NE(p->getPitcher(), nullptr);
    EXPECT_EQ(p->getPitcher(), first);
    EXPECT_EQ(engines.created, made);
    EXPECT_EQ(p->getPitcher()->getFramesProduced(), 0);

    // The stand-in engine scales by the pitch factor once it has been handed over.
    std::vector<std::vector<float>> in(2, std::vector<float>(20000, 0.25f));
    const auto out = run(*p, in, 512);
    EXPECT_FLOAT_EQ(out[0].back(), 0.5f);
    EXPECT_FLOAT_EQ(p->getPitcher()->getAppliedPitchFactor(), 2.0f);
}

TEST_F(ProcessorTest, ReleaseLeavesNoPitcherToRunAndBlocksAfterwardsAreSilent)
{
    auto p = makePrepared();
    p->releaseResources();
    EXPECT_EQ(p->getPitcher(), nullptr);
    std::vector<std::vector<float>> in(2, std::vector<float>(600, 0.5f));
    const auto out = run(*p, in, 300);
    for (float v : out[1])
        ASSERT_EQ(v, 0.0f);
}

// What a release sets aside goes back on the message thread a second later: every engine the
// preparation made is destroyed, and the next prepare builds anew.
TEST_F(ProcessorTest, ReleasedMemoryIsFreedOnTheMessageThreadASecondLater)
{
    auto p = makePrepared();
    const int made = engines.created;
    ASSERT_GT(made, 0);
    p->releaseResources();
    EXPECT_EQ(engines.destroyed, 0) << "freed at once, where the host may re-activate right away";
    EXPECT_TRUE(pumpUntil([&] { return engines.destroyed == made; }));
    p->prepareToPlay(44100.0, 512);
    EXPECT_GT(engines.created, made);
    ASSERT_NE(p->getPitcher(), nullptr);
    EXPECT_TRUE(p->getPitcher()->hasEngine());
}

// A prepare that fits what a release set aside takes it back: nothing is built, and nothing
// the blocks then run on is freed later.
TEST_F(ProcessorTest, APrepareThatTakesTheReleasedMemoryBackKeepsIt)
{
    auto p = makePrepared();
    const int made = engines.created;
    p->releaseResources();
    vnttest::pumpMessages(200);
    p->prepareToPlay(44100.0, 512);
    EXPECT_EQ(engines.created, made);
    vnttest::pumpMessages(1500);
    EXPECT_EQ(engines.destroyed, 0);
    ASSERT_NE(p->getPitcher(), nullptr);
    const auto out = run(*p, std::vector<std::vector<float>>(2, std::vector<float>(20000, 0.25f)), 512);
    EXPECT_FLOAT_EQ(out[0].back(), 0.25f);
}

// A stereo preparation builds one engine. A host that narrows the buses to mono before its
// first block (Ardour, on a mono track) and widens them again keeps it, running only the
// channels of the layout; a new rate builds one engine again. Nothing is freed meanwhile.
TEST_F(ProcessorTest, AStereoPreparationBuildsOneEngineThatANarrowerLayoutRunsOnItsChannels)
{
    const std::vector<std::vector<float>> stereoInput(2, std::vector<float>(20000, 0.25f));
    const std::vector<std::vector<float>> monoInput(1, std::vector<float>(20000, 0.25f));
    juce::AudioProcessor::BusesLayout mono, stereo;
    mono.inputBuses.add(juce::AudioChannelSet::mono());
    mono.outputBuses.add(juce::AudioChannelSet::mono());
    stereo.inputBuses.add(juce::AudioChannelSet::stereo());
    stereo.outputBuses.add(juce::AudioChannelSet::stereo());
    struct Step
    {
        const char* what;
        const juce::AudioProcessor::BusesLayout& layout;
        int channels;
    };
    const Step steps[] = { { "narrowed to mono", mono, 1 },
                           { "widened to stereo", stereo, 2 },
                           { "narrowed again", mono, 1 } };

    auto p = makePrepared();
    EXPECT_EQ(engines.created, 1);
    ASSERT_NE(engines.last, nullptr);
    EXPECT_EQ(p->getPitcher()->getActiveChannels(), 2);
    EXPECT_FLOAT_EQ(run(*p, stereoInput, 512)[1].back(), 0.25f);
    for (const auto& step : steps)
    {
        SCOPED_TRACE(step.what);
        p->releaseResources();
        ASSERT_TRUE(p->setBusesLayout(step.layout));
        p->prepareToPlay(44100.0, 512);
        EXPECT_EQ(engines.created, 1);
        ASSERT_NE(p->getPitcher(), nullptr);
        EXPECT_EQ(p->getPitcher()->getNumChannels(), 2);
        EXPECT_EQ(p->getPitcher()->getActiveChannels(), step.channels);
        ASSERT_NE(engines.last, nullptr);
        EXPECT_EQ(engines.last->getActiveChannels(), step.channels);
        const auto out = run(*p, step.channels == 1 ? monoInput : stereoInput, 512);
        EXPECT_FLOAT_EQ(out[size_t(step.channels - 1)].back(), 0.25f);
    }
    vnttest::pumpMessages(100);
    EXPECT_EQ(engines.destroyed, 0);

    // A new rate: one engine, for the layout the host runs.
    p->prepareToPlay(48000.0, 512);
    EXPECT_EQ(engines.created, 2);
    EXPECT_EQ(p->getPitcher()->getNumChannels(), 1);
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

    // B's look-and-feel is the default once B's editor has opened.
    auto b = std::make_unique<TessalinePluginV2>(engines.make());
    std::unique_ptr<juce::AudioProcessorEditor>(b->createEditor()).reset();
    const auto* defaultOfB = &juce::LookAndFeel::getDefaultLookAndFeel();
    ASSERT_EQ(defaultOfB, &b->getLookAndFeel());
    b.reset();
    EXPECT_NE(&juce::LookAndFeel::getDefaultLookAndFeel(), defaultOfB);
    // A's editor keeps drawing with A's own look-and-feel.
    EXPECT_EQ(&editorA->getLookAndFeel(), lookOfA);
    editorA.reset();
}

// A host's scan, a session load and a validator make instances that never show an editor: they
// make no typeface (making them reads fonts). The editor's drawing makes them.
TEST_F(ProcessorTest, AnInstanceWithoutAnEditorMakesNoTypeface)
{
    auto p = makePrepared();
    run(*p, { std::vector<float>(4096, 0.25f), std::vector<float>(4096, -0.25f) }, 512);
    juce::MemoryBlock state;
    p->getStateInformation(state);
    p->setStateInformation(state.getData(), int(state.getSize()));
    p->releaseResources();
    vnttest::pumpMessages(100);
    const auto& lookAndFeel = p->getLookAndFeel();
    EXPECT_EQ(lookAndFeel.getNumTypefacesMade(), 0);
    EXPECT_EQ(lookAndFeel.getNumPluginTypefacesMade(), 0);

    std::unique_ptr<juce::AudioProcessorEditor> editor(p->createEditor());
    ASSERT_NE(editor, nullptr);
    const auto drawn = editor->createComponentSnapshot(editor->getLocalBounds());
    EXPECT_TRUE(drawn.isValid());
    EXPECT_GT(lookAndFeel.getNumPluginTypefacesMade(), 0);
    editor.reset();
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
