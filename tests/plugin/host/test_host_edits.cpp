// What crosses between the host and the bundle with its editor open in the framework's VST3
// hosting: an edit of the plug-in's own (a click, a typed value, a double-click on the field)
// reaches the host as an edit inside its gesture, also when it equals a value the host handed
// before and after the host has loaded a state; and a value the host handed (a state a host
// thread loaded, automation with a block on the processing thread) is never told back to it,
// however the plug-in's message thread and the host's newer values interleave.
//
// With the editor open the plug-in's message thread is the test's: its timer runs only while
// the test dispatches messages. So a value handed on another thread waits for the plug-in's
// next tick; the test sets the host's newer value first and then dispatches until the editor
// shows the handed value, which the plug-in's timer makes it do in the same tick as it would
// tell it.

#include <cmath>
#include <functional>
#include <map>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "DirectComponent.h"
#include "../support/TempoPlayHead.h"
#include "support/BundleState.h"
#include "support/HostEditorFixture.h"

namespace
{
using namespace vnttest::hosteditor;

constexpr double rate = 44100.0;
constexpr int blockSize = 512;

// The field's centre, where a double-click puts pitch and timbre back to their defaults.
const juce::Point<int> fieldCentre{ innerX + innerSize / 2 + 2, innerY + innerSize / 2 + 3 };

// The bundle's audio component behind the framework's hosting, to call it as a host's thread
// of its own does.
Steinberg::Vst::IComponent* componentOf(juce::AudioPluginInstance& plugin)
{
    struct Visitor : juce::ExtensionsVisitor
    {
        void visitVST3Client(const VST3Client& client) override
        {
            component = static_cast<Steinberg::Vst::IComponent*>(client.getIComponentPtr());
        }
        Steinberg::Vst::IComponent* component = nullptr;
    } visitor;
    plugin.getExtensions(visitor);
    return visitor.component;
}

class HostEdits : public HostHeadBar
{
protected:
    void SetUp() override
    {
        HostHeadBar::SetUp();
        if (plugin == nullptr)
            return;
        plugin->setPlayHead(&transport);
        plugin->setPlayConfigDetails(2, 2, rate, blockSize);
        plugin->prepareToPlay(rate, blockSize);
        // The transport plays: the host's values reach the processor with its blocks only.
        play();
    }
    void TearDown() override
    {
        if (plugin != nullptr)
            plugin->releaseResources();
        HostHeadBar::TearDown();
    }

    // Blocks on a processing thread of the host's; values the host set since the last block
    // go with the first.
    void play(int blocks = 2)
    {
        std::thread processing(
            [this, blocks]
            {
                juce::AudioBuffer<float> audio(2, blockSize);
                juce::MidiBuffer midi;
                for (int i = 0; i < blocks; ++i)
                {
                    audio.clear();
                    const juce::ScopedLock lock(plugin->getCallbackLock());
                    plugin->processBlock(audio, midi);
                }
            });
        processing.join();
    }

    // The value the processor holds (what its state saves).
    float held(const char* name)
    {
        const auto settings = vnt::bundle::settingsOf(*plugin);
        return settings != nullptr ? float(settings->getDoubleAttribute(name, -1.0)) : -1.0f;
    }

    // The component's chunk as it stands, with these settings changed.
    juce::MemoryBlock chunkWith(const std::map<std::string, float>& changes)
    {
        auto chunk = vnt::bundle::componentChunkOf(*plugin);
        const auto at = vnt::bundle::findSettings(chunk);
        const auto* bytes = static_cast<const char*>(chunk.getData());
        juce::uint32 length = 0;
        std::memcpy(&length, bytes + at + 4, 4);
        auto settings = juce::AudioProcessor::getXmlFromBinary(bytes + at, int(chunk.getSize() - at));
        EXPECT_NE(settings, nullptr);
        if (settings == nullptr)
            return chunk;
        for (const auto& [name, value] : changes)
            settings->setAttribute(juce::String(name), double(value));
        juce::MemoryBlock rebuilt(bytes, at);
        juce::MemoryBlock binary;
        juce::AudioProcessor::copyXmlToBinary(*settings, binary);
        rebuilt.append(binary.getData(), binary.getSize());
        // The framework's private data after the settings.
        const auto end = at + 8 + size_t(length) + 1;
        rebuilt.append(bytes + end, chunk.getSize() - end);
        return rebuilt;
    }

    TessalinePitchV2::test::TempoPlayHead transport;
};

TEST_F(HostEdits, AnEditAfterAStateLoadReachesTheHostAlsoWhenItEqualsAValueTheHostHanded)
{
    open();
    struct Case
    {
        const char* what;
        const char* parameter;
        float handed, inState;
        std::function<void()> edit;
        float edited;
    };
    const Case cases[] = {
        { "Freeze clicked off", "Freeze", 0.0f, 1.0f, [this] { click(freezeButton.x, freezeButton.y); }, 0.0f },
        { "Pitch typed as 0 semitones", "Pitch", 0.5f, 0.75f, [this] { typeIntoPitchBox({ "0" }); }, 0.5f },
        { "the field double-clicked back to its centre", "Pitch", 0.5f, 0.75f,
          [this] { input->doubleClick(windowX + fieldCentre.x - 60, windowY + fieldCentre.y - 60); },
          0.5f },
    };
    // The control: without a value handed before, the same edits.
    for (const bool handed : { true, false })
        for (const auto& c : cases)
        {
            SCOPED_TRACE(std::string(c.what) + (handed ? ", the host's value handed before" : ", nothing handed before"));
            if (handed)
            {
                ASSERT_TRUE(vnthost::SetParameter(*plugin, c.parameter, c.handed));
                play();
                ASSERT_FLOAT_EQ(held(c.parameter), c.handed);
            }
            // A preset, an undo or an A/B compare: setState, then setComponentState.
            const auto state = chunkWith({ { c.parameter, c.inState }, { "Timbre", c.inState } });
            vnt::bundle::setComponentChunk(*plugin, state);
            ASSERT_TRUE(hostValueBecomes(c.parameter, c.inState)) << param(c.parameter).getValue();
            ASSERT_FLOAT_EQ(held(c.parameter), c.inState);

            GestureRecorder events;
            param(c.parameter).addListener(&events);
            c.edit();
            EXPECT_TRUE(hostValueBecomes(c.parameter, c.edited)) << "the host holds " << param(c.parameter).getValue();
            EXPECT_TRUE(input->waitFor([&] { return !events.events.empty() && events.events.back() == 'e'; }, 10000))
                << events.events;
            param(c.parameter).removeListener(&events);
            // Every value inside a gesture, as Touch and Write record it.
            EXPECT_NE(events.order().find("bve"), std::string::npos) << events.events;
            // And the host's next blocks keep it.
            play();
            EXPECT_FLOAT_EQ(held(c.parameter), c.edited);
        }
}

TEST_F(HostEdits, AValueTheHostHandedIsNotToldBackAfterTheHostsNewerValue)
{
    open();
    // Where the editor shows each case's parameter.
    const juce::Rectangle<int> dryWetKnobArea{ dryWetKnob.x - 25, dryWetKnob.y - 25, 50, 50 };
    struct Case
    {
        const char* what;
        const char* parameter;
        juce::Rectangle<int> shownAt;
        float handed, newer;
        // Hands `handed` on a thread of the host's other than the plug-in's message thread.
        std::function<void(float)> hand;
    };
    const Case cases[] = {
        { "a state loaded on a host thread", "Pitch", pitchBox, 0.25f, 0.8f,
          [this](float x)
          {
              const auto chunk = chunkWith({ { "Pitch", x }, { "Timbre", x } });
              auto* component = componentOf(*plugin);
              ASSERT_NE(component, nullptr);
              std::thread loading(
                  [&]
                  {
                      vnthost::StateStream stream(chunk);
                      EXPECT_EQ(component->setState(&stream), Steinberg::kResultOk);
                  });
              loading.join();
          } },
        { "automation with a block on the processing thread", "DryWet", dryWetKnobArea, 0.3f, 0.7f,
          [this](float x)
          {
              ASSERT_TRUE(vnthost::SetParameter(*plugin, "DryWet", x));
              play(1);
          } },
        // A delay over a range that moves (the unit, the tempo): its own kind of host value.
        { "the delay's automation with a block", "FeedbackDelay", delayKnob, 0.25f, 0.75f,
          [this](float x)
          {
              ASSERT_TRUE(vnthost::SetParameter(*plugin, "FeedbackDelay", x));
              play(1);
          } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const auto before = settled(c.shownAt);
        // No message is dispatched from here until the host's newer value is set: the plug-in
        // cannot tell anything in between.
        c.hand(c.handed);
        const float handedHeld = held(c.parameter);
        ASSERT_TRUE(vnthost::SetParameter(*plugin, c.parameter, c.newer));
        // The plug-in's timer has run once the editor shows the handed value: the same tick
        // would have told it.
        ASSERT_TRUE(input->waitFor([&] { return !(grab(c.shownAt) == before); }, 10000));
        pumpMessages(100);
        EXPECT_FLOAT_EQ(param(c.parameter).getValue(), c.newer) << "the host's newer value was replaced";
        play();
        // What the processor holds moved on from the handed value to the newer one (the delay
        // saves the delay a value selects, not the value).
        EXPECT_NE(held(c.parameter), handedHeld) << "the host's newer value did not reach the processor";
        if (std::string(c.parameter) != "FeedbackDelay")
        {
            EXPECT_FLOAT_EQ(held(c.parameter), c.newer);
        }
    }
}

} // namespace
