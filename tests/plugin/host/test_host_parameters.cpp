// What the host reads of the built bundle's parameters (JUCE's VST3 hosting, whose value of a
// parameter is what the plug-in last handed it: through performEdit, in a block's output
// parameter changes, or after a state restore its controller's getParamNormalized): the
// feedback delay's 0..1 value after a unit switch, a tempo change and a save and reload; the
// host's automation of it replayed after a reload; and a linked Timbre that pitch moves. The
// transport plays, as in a session that records automation, so host values reach the plug-in
// with the audio. (A host value set while the plug-in is about to tell the one before it:
// test_host_edits, where the plug-in's timer runs only when the test lets it.)

#include <cmath>
#include <functional>
#include <vector>

#include <gtest/gtest.h>

#include "MessagePump.h"
#include "../support/TempoPlayHead.h"
#include "PluginHost.h"
#include "support/BundleState.h"

namespace
{
const juce::String bundle{ VNT_VST3_BUNDLE };
constexpr double rate = 44100.0;
constexpr int blockSize = 512;

using Transport = TessalinePitchV2::test::TempoPlayHead;

// The delay's integer range at 44.1 kHz and the bundle's latency of 7170 samples: note rows
// while synced ("1/16." to "1" at 120 bpm, "1/32." to "1/2" at 60), milliseconds from the
// latency's 162 otherwise.
struct DelayRange
{
    int lowest, highest;
    // The delay a host value selects.
    int delayAt(float x) const { return lowest + int(std::lround((highest - lowest) * double(x) + 1.5e-8)); }
};
constexpr DelayRange syncedAt120{ 3, 10 };
constexpr DelayRange syncedAt60{ 1, 8 };
constexpr DelayRange milliseconds{ 162, 2000 };

class HostParameters : public ::testing::Test
{
protected:
    // A bundle prepared and playing at the transport's tempo.
    std::unique_ptr<juce::AudioPluginInstance> start(Transport& transport)
    {
        juce::String error;
        auto p = vnthost::LoadPlugin(bundle, rate, blockSize, error);
        EXPECT_NE(p, nullptr) << error;
        if (p == nullptr)
            return nullptr;
        p->setPlayHead(&transport);
        p->setPlayConfigDetails(2, 2, rate, blockSize);
        p->prepareToPlay(rate, blockSize);
        play(*p);
        return p;
    }

    // Blocks of silence; midi goes with the first one.
    static void play(juce::AudioPluginInstance& p, int blocks = 3, const juce::MidiBuffer& midi = {})
    {
        juce::AudioBuffer<float> audio(2, blockSize);
        for (int i = 0; i < blocks; ++i)
        {
            audio.clear();
            juce::MidiBuffer events;
            if (i == 0)
                events = midi;
            const juce::ScopedLock lock(p.getCallbackLock());
            p.processBlock(audio, events);
        }
    }

    // A host automation write: the value reaches the plug-in with the next blocks.
    static void automate(juce::AudioPluginInstance& p, const char* name, float x)
    {
        ASSERT_TRUE(vnthost::SetParameter(p, name, x)) << name;
        play(p);
    }

    static float hostValue(juce::AudioPluginInstance& p, const char* name)
    {
        auto* parameter = vnthost::FindParameter(p, name);
        return parameter != nullptr ? parameter->getValue() : -1.0f;
    }

    static int shownDelay(juce::AudioPluginInstance& p)
    {
        const auto settings = vnt::bundle::settingsOf(p);
        return settings != nullptr ? settings->getIntAttribute("FeedbackDelay", -1) : -1;
    }

    static float heldValue(juce::AudioPluginInstance& p, const char* name)
    {
        const auto settings = vnt::bundle::settingsOf(p);
        return settings != nullptr ? float(settings->getDoubleAttribute(name, -1.0)) : -1.0f;
    }

    // Whether the host's FeedbackDelay value selects the delay the plug-in shows and saves.
    static bool hostValueSelectsShownDelay(juce::AudioPluginInstance& p, DelayRange range)
    {
        return range.delayAt(hostValue(p, "FeedbackDelay")) == shownDelay(p);
    }

    juce::ScopedJuceInitialiser_GUI juce;
};
} // namespace

TEST_F(HostParameters, FeedbackDelayHostValueSelectsTheDelayShownAfterSwitchesTempoAndReload)
{
    Transport transport;
    auto a = start(transport);
    ASSERT_NE(a, nullptr);
    struct Step
    {
        const char* what;
        std::function<void(juce::AudioPluginInstance&)> act;
        DelayRange range;
        int shown;
    };
    const Step steps[] = {
        { "synced \"1/4\" at 120 bpm", [](auto&) {}, syncedAt120, 6 },
        { "switched to milliseconds", [](auto& p) { automate(p, "IsDelaySynced", 0.0f); }, milliseconds, 500 },
        { "switched back to a note", [](auto& p) { automate(p, "IsDelaySynced", 1.0f); }, syncedAt120, 6 },
        { "tempo down to 60 bpm",
          [&](auto& p)
          {
              transport.bpm = 60.0;
              play(p);
          },
          syncedAt60, 6 },
        { "switched to milliseconds at 60 bpm", [](auto& p) { automate(p, "IsDelaySynced", 0.0f); }, milliseconds, 1000 },
    };
    for (const auto& step : steps)
    {
        SCOPED_TRACE(step.what);
        step.act(*a);
        ASSERT_EQ(shownDelay(*a), step.shown);
        EXPECT_TRUE(vnttest::pumpUntil([&] { return hostValueSelectsShownDelay(*a, step.range); }))
            << "host value " << hostValue(*a, "FeedbackDelay") << " selects " << step.range.delayAt(hostValue(*a, "FeedbackDelay"));

        // Saved and reloaded into a fresh instance, which the host reads again.
        Transport other;
        other.bpm = transport.bpm;
        auto b = start(other);
        ASSERT_NE(b, nullptr);
        vnt::bundle::setComponentChunk(*b, vnt::bundle::componentChunkOf(*a));
        play(*b);
        EXPECT_EQ(shownDelay(*b), step.shown);
        EXPECT_TRUE(vnttest::pumpUntil([&] { return hostValueSelectsShownDelay(*b, step.range); }))
            << "reloaded: host value " << hostValue(*b, "FeedbackDelay");
    }
}

TEST_F(HostParameters, FeedbackDelayAutomationRecordedBeforeASaveReplaysTheSameDelaysAfterIt)
{
    // A session switches the delay to milliseconds, then records a lane that starts at the
    // host's current value, as a touch of the control in write mode does.
    Transport transport;
    auto a = start(transport);
    ASSERT_NE(a, nullptr);
    automate(*a, "IsDelaySynced", 0.0f);
    ASSERT_EQ(shownDelay(*a), 500);
    // Either the plug-in has told the host the value of 500 ms, or the host keeps its old one.
    vnttest::pumpUntil([&] { return hostValueSelectsShownDelay(*a, milliseconds); });
    const std::vector<float> lane{ hostValue(*a, "FeedbackDelay"), 0.25f, 0.6f, 0.9f, hostValue(*a, "FeedbackDelay") };
    std::vector<int> recorded;
    for (const float x : lane)
    {
        automate(*a, "FeedbackDelay", x);
        recorded.push_back(shownDelay(*a));
    }
    EXPECT_EQ(recorded.front(), 500);

    Transport other;
    auto b = start(other);
    ASSERT_NE(b, nullptr);
    vnt::bundle::setComponentChunk(*b, vnt::bundle::componentChunkOf(*a));
    play(*b);
    for (size_t i = 0; i < lane.size(); ++i)
    {
        SCOPED_TRACE("point " + std::to_string(i) + " at " + std::to_string(lane[i]));
        automate(*b, "FeedbackDelay", lane[i]);
        EXPECT_EQ(shownDelay(*b), recorded[i]);
    }
}

TEST_F(HostParameters, TimbreMovedByALinkedPitchReachesTheHost)
{
    Transport transport;
    auto p = start(transport);
    ASSERT_NE(p, nullptr);
    // Linked with timbre 0.1 below pitch.
    automate(*p, "IsDimensionLinked", 0.0f);
    automate(*p, "Pitch", 0.5f);
    automate(*p, "Timbre", 0.4f);
    automate(*p, "IsDimensionLinked", 1.0f);
    ASSERT_NEAR(heldValue(*p, "DimLinkOffset"), 0.1f, 1e-6f);

    struct Case
    {
        const char* what;
        std::function<void()> act;
        float pitch;
    };
    const Case cases[] = {
        { "host automation of Pitch", [&] { automate(*p, "Pitch", 0.8f); }, 0.8f },
        // Notes from 48 to 72 span the pitch range.
        { "a MIDI note",
          [&]
          {
              juce::MidiBuffer midi;
              midi.addEvent(juce::MidiMessage::noteOn(1, 67, juce::uint8(100)), 0);
              play(*p, 3, midi);
          },
          19.0f / 24.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        c.act();
        ASSERT_NEAR(heldValue(*p, "Pitch"), c.pitch, 1e-6f);
        const float timbre = heldValue(*p, "Timbre");
        ASSERT_NEAR(timbre, c.pitch - 0.1f, 1e-6f);
        EXPECT_TRUE(vnttest::pumpUntil([&] { return std::abs(hostValue(*p, "Timbre") - timbre) < 1e-6f; }))
            << "the host reads Timbre " << hostValue(*p, "Timbre");
        EXPECT_NEAR(hostValue(*p, "Pitch"), c.pitch, 1e-6f);
    }
}
