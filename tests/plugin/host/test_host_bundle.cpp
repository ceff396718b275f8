// The built VST3 bundle loaded through the framework's own VST3 hosting, as a workstation
// loads it: its factory, parameters, buses, latency, audio, MIDI and state.

#include <cmath>
#include <cstring>

#include <gtest/gtest.h>

#include "FactoryInfo.h"
#include "PluginHost.h"
#include "engine/CTessalineProV3DirectIf.h"
#include "support/BundleState.h"
#include "support/StateChunks.h"
#include "support/ToneChecks.h"

namespace
{
using vnt::test::crossingFrequency;
// The bundle's path comes from the build definition VNT_VST3_BUNDLE; every test in this file loads
// its instances from it.
const juce::String bundle{ VNT_VST3_BUNDLE };
// The latency in frames that the plug-in must report. It is checked at both 44100 and 48000 Hz, so
// it does not scale with the rate, and every measurement window starts after it.
constexpr int latency = 7170;

// Each test gets a fresh fixture. The JUCE initialiser member stays alive for the whole test,
// around every instance the test loads.
class HostTest : public ::testing::Test
{
protected:
    // Loads a new instance at the given rate and block size. A failed load records a non-fatal
    // failure with the loader's error and returns null, so each caller follows it with ASSERT_NE
    // to stop the test.
    std::unique_ptr<juce::AudioPluginInstance> load(double rate = 44100.0, int block = 512)
    {
        juce::String error;
        auto plugin = vnthost::LoadPlugin(bundle, rate, block, error);
        EXPECT_NE(plugin, nullptr) << error;
        return plugin;
    }

    // Returns the named parameter's normalised value, or -1 when no parameter has that name. No
    // normalised value equals -1, so a missing parameter fails the comparisons instead of passing
    // them.
    static float value(juce::AudioPluginInstance& p, const juce::String& name)
    {
        auto* parameter = vnthost::FindParameter(p, name);
        return parameter != nullptr ? parameter->getValue() : -1.0f;
    }

    // Gives the whole state a host would save, exactly as getStateInformation writes it. Tests
    // compare these blocks byte for byte.
    static juce::MemoryBlock stateOf(juce::AudioPluginInstance& p)
    {
        juce::MemoryBlock block;
        p.getStateInformation(block);
        return block;
    }

    // The plug-in's own settings element (the values the processor holds, whatever the host
    // has cached).
    static std::unique_ptr<juce::XmlElement> settingsOf(juce::AudioPluginInstance& p)
    {
        return vnt::bundle::settingsOf(p);
    }

    juce::ScopedJuceInitialiser_GUI juce;
};

// Builds the same 0.3-amplitude sine on every channel, starting at phase zero. Its RMS is 0.3/√2 ≈
// 0.212, the reference that the level checks divide by.
juce::AudioBuffer<float> sine(double frequency, double rate, int length, int channels)
{
    juce::AudioBuffer<float> b(channels, length);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < length; ++i)
            b.setSample(c, i, 0.3f * float(std::sin(2.0 * juce::MathConstants<double>::pi * frequency * i / rate)));
    return b;
}

} // namespace

TEST_F(HostTest, FactoryOffersTheProcessorAndItsController)
{
    const auto factory = vnthost::DescribeFactory(bundle);
    ASSERT_TRUE(factory.error.isEmpty()) << factory.error;
    EXPECT_EQ(factory.vendor, "vantor");
    EXPECT_EQ(factory.flags & 16, 16); // Unicode
    // Exactly two classes must be offered: the processor and its controller. They share the name
    // and version and differ only in category.
    ASSERT_EQ(factory.classes.size(), 2u);
    juce::StringArray categories;
    for (const auto& c : factory.classes)
    {
        EXPECT_EQ(c.name, "TessalinePitchV2");
        EXPECT_EQ(c.version, "2.2.0");
        EXPECT_TRUE(c.sdkVersion.startsWith("VST 3.")) << c.sdkVersion;
        categories.add(c.category);
        if (c.category == "Audio Module Class")
        {
            EXPECT_EQ(c.subCategories, "Fx|Pitch Shift");
        }
    }
    EXPECT_TRUE(categories.contains("Audio Module Class"));
    EXPECT_TRUE(categories.contains("Component Controller Class"));

    const auto described = vnthost::DescribeBundle(bundle);
    // The framework's description gives one plug-in for the whole bundle, not one per factory
    // class.
    ASSERT_EQ(described.size(), 1);
    EXPECT_EQ(described[0]->manufacturerName, "vantor");
    EXPECT_EQ(described[0]->version, "2.2.0");
    EXPECT_TRUE(described[0]->isInstrument == false);
}

TEST_F(HostTest, ParametersInHostOrder)
{
    auto plugin = load();
    ASSERT_NE(plugin, nullptr);
    const juce::StringArray expected{ "Pitch",    "Timbre", "Voicing",       "Freeze",        "FeedbackDelay",
                                      "Feedback", "DryWet", "IsDelaySynced", "DimLinkOffset", "IsDimensionLinked" };
    const auto& list = plugin->getParameters();
    ASSERT_GE(list.size(), expected.size());
    // Only the first ten parameters are checked by position; more may follow, as ASSERT_GE allows.
    // The first seven must be automatable, and IsDelaySynced, DimLinkOffset and IsDimensionLinked
    // must not be.
    for (int i = 0; i < expected.size(); ++i)
    {
        SCOPED_TRACE(expected[i]);
        EXPECT_EQ(list[i]->getName(64), expected[i]);
        EXPECT_EQ(list[i]->isAutomatable(), i < 7);
    }
    // Pitch defaults to 0.5, which is factor 2^(2·0.5−1) = 1, so no shift.
    EXPECT_NEAR(value(*plugin, "Pitch"), 0.5f, 1e-6f);
    EXPECT_NEAR(value(*plugin, "Voicing"), 0.3f, 1e-6f);
    EXPECT_EQ(list[0]->getText(0.5f, 16), "0.50");
}

TEST_F(HostTest, BusLayouts)
{
    auto plugin = load();
    ASSERT_NE(plugin, nullptr);
    using Set = juce::AudioChannelSet;
    // Each accepted layout has the same set on input and output. A mismatched pair, stereo in and
    // mono out, is refused below.
    const std::pair<Set, Set> accepted[] = { { Set::mono(), Set::mono() },
                                             { Set::stereo(), Set::stereo() },
                                             { Set::create5point1(), Set::create5point1() },
                                             { Set::create7point1(), Set::create7point1() } };
    for (const auto& [in, out] : accepted)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add(in);
        layout.outputBuses.add(out);
        EXPECT_TRUE(plugin->checkBusesLayoutSupported(layout)) << in.getDescription();
    }
    juce::AudioProcessor::BusesLayout refused;
    refused.inputBuses.add(Set::stereo());
    refused.outputBuses.add(Set::mono());
    EXPECT_FALSE(plugin->checkBusesLayoutSupported(refused));
}

TEST_F(HostTest, LatencyAndDryPathAtCommonRates)
{
    for (double rate : { 44100.0, 48000.0 })
    {
        SCOPED_TRACE(rate);
        auto plugin = load(rate, 512);
        ASSERT_NE(plugin, nullptr);
        // With DryWet at 0 only the dry path remains. Its output must be the input delayed by
        // exactly the latency within 1e-6, and zero before that point.
        ASSERT_TRUE(vnthost::SetParameter(*plugin, "DryWet", 0.0f));
        const auto input = vnthost::MakeDemoSignal(rate, 1.0, 2);
        const auto result = vnthost::Render(*plugin, input, rate, 512);
        EXPECT_EQ(result.latencySamples, latency);
        EXPECT_EQ(plugin->getLatencySamples(), latency);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < input.getNumSamples(); ++i)
            {
                // For example, output sample 7170 must equal input sample 0, and outputs 0 to 7169
                // must be zero.
                const float expected = i >= latency ? input.getSample(c, i - latency) : 0.0f;
                ASSERT_NEAR(result.output.getSample(c, i), expected, 1e-6f) << "channel " << c << " sample " << i;
            }
    }
}

TEST_F(HostTest, PitchMovesAToneByItsFactor)
{
    const double rate = 44100.0;
    for (float pitch : { 0.25f, 0.75f })
    {
        SCOPED_TRACE(pitch);
        auto plugin = load(rate, 512);
        ASSERT_NE(plugin, nullptr);
        ASSERT_TRUE(vnthost::SetParameter(*plugin, "Pitch", pitch));
        const auto result = vnthost::Render(*plugin, sine(330.0, rate, int(rate * 2.0), 2), rate, 512);
        // The window starts half a second after the latency, at 7170 + 22050 = 29220 frames at
        // 44100 Hz. It runs one second (44100 frames), so it ends inside the two-second input.
        const int from = latency + int(rate * 0.5);
        const double measured = crossingFrequency(result.output.getReadPointer(0) + from, int(rate * 1.0), rate);
        // The expected ratio is 2^(2p−1). Pitch 0.25 gives about 0.707 (330 Hz to about 233 Hz),
        // and 0.75 gives about 1.414 (about 467 Hz). The tolerance is 0.01 on the ratio.
        EXPECT_NEAR(measured / 330.0, std::exp2(2.0 * pitch - 1.0), 0.01);
    }
}

// What a mono track gives the plug-in: mono buses, or stereo buses fed on one channel. The
// shifted tone comes out of the fed channel at the tone's level, the other stays silent.
TEST_F(HostTest, MonoTrackLayoutsShiftTheTone)
{
    const double rate = 44100.0;
    // This is the normalised value for factor 0.75: v = (log2 0.75 + 1)/2 ≈ 0.2925, the inverse of
    // 2^(2v−1). It turns 220 Hz into 220 × 0.75 = 165 Hz.
    const float pitch075 = float((std::log2(0.75) + 1.0) / 2.0);
    struct Case
    {
        const char* name;
        int channels;
    };
    for (const auto& c : { Case{ "mono buses", 1 }, Case{ "stereo buses fed on one channel", 2 } })
    {
        SCOPED_TRACE(c.name);
        auto plugin = load(rate, 512);
        ASSERT_NE(plugin, nullptr);
        ASSERT_TRUE(vnthost::SetParameter(*plugin, "Pitch", pitch075));
        auto input = sine(220.0, rate, int(rate * 2.0), c.channels);
        if (c.channels == 2)
            input.clear(1, 0, input.getNumSamples());
        const auto result = vnthost::Render(*plugin, input, rate, 512);
        // After rendering, the instance must have as many input and output channels as the signal
        // it was given.
        EXPECT_EQ(plugin->getTotalNumInputChannels(), c.channels);
        EXPECT_EQ(plugin->getTotalNumOutputChannels(), c.channels);
        const int from = latency + int(rate * 0.5);
        const float* shifted = result.output.getReadPointer(0) + from;
        EXPECT_NEAR(crossingFrequency(shifted, int(rate * 1.0), rate), 165.0, 1.0);
        // The level is the ratio of the shifted tone's RMS to the input's RMS (0.3/√2). It must be
        // within ±1.5 dB of 0.
        const double level = vnt::test::rmsOf(shifted, int(rate * 1.0)) / (0.3 / std::sqrt(2.0));
        EXPECT_NEAR(vnt::test::decibels(level), 0.0, 1.5);
        if (c.channels == 2)
        {
            // The unfed channel must stay below 1e-4 over the whole output, including the stretch
            // inside the latency.
            EXPECT_LE(vnt::test::largestMagnitude(result.output.getReadPointer(1), result.output.getNumSamples()), 1e-4);
        }
    }
}

TEST_F(HostTest, MidiNoteSetsThePitch)
{
    auto plugin = load();
    ASSERT_NE(plugin, nullptr);
    // Note 72 goes on at 0.1 s and off at 0.3 s on channel 1, inside a half-second render. Pitch
    // is then read from the processor's own settings, not from the host's parameter values.
    const std::vector<vnthost::TimedMidi> midi{ { 0.1, juce::MidiMessage::noteOn(1, 72, juce::uint8(100)) },
                                                { 0.3, juce::MidiMessage::noteOff(1, 72) } };
    vnthost::Render(*plugin, vnthost::MakeDemoSignal(44100.0, 0.5, 2), 44100.0, 512, midi);
    const auto settings = settingsOf(*plugin);
    ASSERT_NE(settings, nullptr);
    EXPECT_FLOAT_EQ(float(settings->getDoubleAttribute("Pitch")), 1.0f);
}

TEST_F(HostTest, StateRoundTripIntoAFreshInstance)
{
    for (bool linked : { false, true })
    {
        SCOPED_TRACE(linked);
        auto a = load();
        ASSERT_NE(a, nullptr);
        // Linking is cleared first, so Pitch and Timbre are set while unlinked. Linking afterwards
        // in the linked case must store DimLinkOffset = 0.8 − 0.3 = 0.5, which the check below
        // expects.
        vnthost::SetParameter(*a, "IsDimensionLinked", 0.0f);
        vnthost::SetParameter(*a, "Pitch", 0.8f);
        vnthost::SetParameter(*a, "Timbre", 0.3f);
        vnthost::SetParameter(*a, "DryWet", 0.6f);
        vnthost::SetParameter(*a, "Feedback", 0.2f);
        vnthost::SetParameter(*a, "IsDelaySynced", 0.0f);
        if (linked)
            vnthost::SetParameter(*a, "IsDimensionLinked", 1.0f);
        const auto state = stateOf(*a);

        auto b = load();
        ASSERT_NE(b, nullptr);
        // The state goes into a second fresh instance. Passing false to isEquivalentTo makes
        // attribute order count as well.
        b->setStateInformation(state.getData(), int(state.getSize()));
        const auto saved = settingsOf(*a);
        const auto restored = settingsOf(*b);
        ASSERT_NE(saved, nullptr);
        ASSERT_NE(restored, nullptr);
        EXPECT_TRUE(restored->isEquivalentTo(saved.get(), false))
            << saved->toString().toStdString() << "\n" << restored->toString().toStdString();
        EXPECT_FLOAT_EQ(float(restored->getDoubleAttribute("DimLinkOffset")), linked ? 0.8f - 0.3f : 0.0f);
        EXPECT_FLOAT_EQ(float(restored->getDoubleAttribute("Timbre")), 0.3f);
        EXPECT_EQ(restored->getIntAttribute("IsDimensionLinked"), linked ? 1 : 0);
        // The host-side parameter values of both instances must also agree, within 1e-6.
        for (const auto* name : { "Pitch", "Timbre", "DryWet", "Feedback" })
            EXPECT_NEAR(value(*b, name), value(*a, name), 1e-6f) << name;
    }
}

TEST_F(HostTest, GarbageChunksChangeNothing)
{
    auto plugin = load();
    ASSERT_NE(plugin, nullptr);
    vnthost::SetParameter(*plugin, "DryWet", 0.25f);
    const auto before = stateOf(*plugin);

    // The fixed seed makes the random chunk the same on every run.
    juce::Random random(99);
    std::vector<juce::MemoryBlock> chunks;
    // Lengths are given explicitly rather than measured. The third chunk is plain XML text with
    // its terminating null (45 bytes), not the binary form the plug-in writes.
    chunks.emplace_back("VC2!\xff\xff\xff\x7f<Tessaline", 18);
    chunks.emplace_back("VC2!", 4);
    chunks.emplace_back("<TessalinePitchProcessorSettings Pitch=\"1\"/>", 45);
    // Not XML: an attribute repeated in a child this version does not know, or deeper in it.
    for (const char* child : { "<Future a=\"1\" a=\"2\"/>", "<Future><Deeper a=\"1\" a=\"2\"/></Future>" })
        chunks.push_back(TessalinePitchV2::test::binaryXml(
            std::string("<TessalinePitchProcessorSettings Pitch=\"0.9\" IsDimensionLinked=\"0\">") + child
            + "</TessalinePitchProcessorSettings>"));
    // A 3000-byte chunk of random bits.
    juce::MemoryBlock noise(3000);
    random.fillBitsRandomly(noise.getData(), noise.getSize());
    chunks.push_back(noise);
    for (const auto& chunk : chunks)
    {
        // What a host keeps of a VST3 plug-in: the component's chunk, base64 in its own XML.
        juce::XmlElement state("VST3PluginState");
        // The chunk is stored as base64 text inside an IComponent child, and copyXmlToBinary wraps
        // the element in JUCE's binary XML form, as a host's saved state is.
        state.createNewChildElement("IComponent")->addTextElement(chunk.toBase64Encoding());
        juce::MemoryBlock hostState;
        juce::AudioProcessor::copyXmlToBinary(state, hostState);
        plugin->setStateInformation(hostState.getData(), int(hostState.getSize()));
        // After each chunk, DryWet must keep 0.25 and Pitch its default 0.5, so a chunk that sets
        // Pitch to 1 or 0.9 was not partly applied. The whole state must also equal the one taken
        // before, byte for byte.
        EXPECT_NEAR(value(*plugin, "DryWet"), 0.25f, 1e-6f);
        EXPECT_NEAR(value(*plugin, "Pitch"), 0.5f, 1e-6f);
        EXPECT_EQ(stateOf(*plugin), before);
    }
}
