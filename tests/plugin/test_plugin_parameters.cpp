// The ten parameters: host order, definitions, value mappings and the pitch/timbre link.

#include <atomic>
#include <cmath>
#include <map>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/TestParameterHost.h"

using namespace TessalinePitchV2;
using TessalinePitchV2::test::HostWithParameters;

namespace
{

// One expected row per host parameter, looked up by host position in
// HostOrderDefinitionsAndDefaults, so the rows must stay in the order the host lists the
// parameters.
struct ParameterRow
{
    // The definition index differs from the host position for the middle and last rows:
    // FeedbackDelay sits at host position 4 but has definition index 6, and DryWet at position 6
    // has index 4.
    int definitionIndex;
    const char* name;
    float defaultValue;
    // The default as getCurrentValueAsText renders it, with two decimals.
    const char* text;
    // Only the last three rows (IsDelaySynced, DimLinkOffset, IsDimensionLinked) are not
    // automatable.
    bool automatable;
};

// In host order.
const ParameterRow hostOrder[] = {
    { 0, "Pitch", 0.5f, "0.50", true },
    { 1, "Timbre", 0.5f, "0.50", true },
    { 2, "Voicing", 0.3f, "0.30", true },
    { 3, "Freeze", 0.0f, "0.00", true },
    { 6, "FeedbackDelay", 0.4f, "0.40", true },
    { 5, "Feedback", 0.0f, "0.00", true },
    { 4, "DryWet", 1.0f, "1.00", true },
    { 8, "IsDelaySynced", 1.0f, "1.00", false },
    { 9, "DimLinkOffset", 0.5f, "0.50", false }, // offset 0, mapped onto 0..1 for the host
    { 7, "IsDimensionLinked", 1.0f, "1.00", false },
};

} // namespace

TEST(PluginParameters, HostOrderDefinitionsAndDefaults)
{
    HostWithParameters h;
    const auto& list = h.host.getParameters();
    // ASSERT rather than EXPECT, so the loop below cannot index past a shorter list.
    ASSERT_EQ(list.size(), 10);
    for (int i = 0; i < 10; ++i)
    {
        SCOPED_TRACE(hostOrder[i].name);
        // Every host parameter must be a TessalineParameters; a failed cast stops this iteration
        // before p is used.
        auto* p = dynamic_cast<TessalineParameters*>(list[i]);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->getParameterIndex(), i);
        EXPECT_EQ(p->getDefinitionIndex(), hostOrder[i].definitionIndex);
        EXPECT_EQ(p->getName(100), hostOrder[i].name);
        // A short length asks for the name cut to its first characters, e.g. "Pit" for Pitch.
        EXPECT_EQ(p->getName(3), juce::String(hostOrder[i].name).substring(0, 3));
        EXPECT_EQ(p->getLabel(), "");
        EXPECT_FLOAT_EQ(p->getDefaultValue(), hostOrder[i].defaultValue);
        EXPECT_FLOAT_EQ(p->getValue(), hostOrder[i].defaultValue);
        EXPECT_EQ(p->getCurrentValueAsText(), hostOrder[i].text);
        EXPECT_EQ(p->isAutomatable(), hostOrder[i].automatable);
        // Text is parsed as a plain number for every parameter, switches included, so "0.25" gives
        // 0.25 without rounding or snapping.
        EXPECT_FLOAT_EQ(p->getValueForText("0.25"), 0.25f);
        // findParameterByIndex looks up by definition index, not host position, and must return
        // the same object as the host list.
        EXPECT_EQ(findParameterByIndex(h.host, hostOrder[i].definitionIndex), p);
    }
    // Definition indices run 0 to 9, so 10 finds nothing.
    EXPECT_EQ(findParameterByIndex(h.host, 10), nullptr);
    EXPECT_EQ(findParameterByIndex(h.host, 6)->getParameterIndex(), 4);
}

TEST(PluginParameters, IntegerValueOfASwitchRoundsHalfUp)
{
    HostWithParameters h;
    // 0.5 rounds up to 1, while 0.49 rounds down to 0.
    h.params.dimensionLinked->setValue(0.5f);
    EXPECT_EQ(h.params.dimensionLinked->getIntegerValue(), 1);
    h.params.dimensionLinked->setValue(0.49f);
    EXPECT_EQ(h.params.dimensionLinked->getIntegerValue(), 0);
}

TEST(PluginParameters, VoicingGivesEnvelopeOrder)
{
    const struct
    {
        float x;
        int order;
        // Inputs outside 0..1 are clipped before storing. The order runs from 8 at 0 to 256 at 1,
        // and the 0.3 case fits a straight line: 8 + 0.3 × 248 = 82.4, giving 82.
        float stored;
    } cases[] = { { 0.0f, 8, 0.0f }, { 1.0f, 256, 1.0f }, { 0.3f, 82, 0.3f }, { -0.5f, 8, 0.0f }, { 1.7f, 256, 1.0f } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.x);
        HostWithParameters h;
        h.params.voicing->setValue(c.x);
        EXPECT_FLOAT_EQ(h.params.voicing->getValue(), c.stored);
        // The setter must post the new order into the shared pitcher request as well as store the
        // value.
        EXPECT_EQ(h.host.shared.pitcher.read().envelopeOrder, c.order);
    }
}

TEST(PluginParameters, FreezeIsExactlyOnOrOff)
{
    const struct
    {
        float x;
        bool on;
    } cases[] = { { 0.5f, false }, { 0.51f, true }, { 1.0f, true }, { 0.0f, false }, { 3.0f, true } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.x);
        HostWithParameters h;
        h.params.freeze->setValue(c.x);
        EXPECT_EQ(h.params.freeze->getValue(), c.on ? 1.0f : 0.0f);
        // Stored and processing values are both snapped to 0 or 1.
        EXPECT_EQ(h.params.freeze->getProcessingValue(), c.on ? 1.0f : 0.0f);
        EXPECT_EQ(h.host.shared.pitcher.read().freeze, c.on);
        // Analysis keeps running whether freeze is on or off.
        EXPECT_TRUE(h.host.shared.pitcher.read().keepAnalysing);
    }
}

TEST(PluginParameters, DryWetAndFeedbackReachTheMixer)
{
    HostWithParameters h;
    h.params.dryWet->setValue(0.25f);
    h.params.feedback->setValue(0.75f);
    EXPECT_FLOAT_EQ(h.host.shared.dryWet.load(), 0.25f);
    EXPECT_FLOAT_EQ(h.host.shared.feedbackMix.load(), 0.75f);
    // 2.0 is clipped to 1 before it reaches the shared mixer value.
    h.params.dryWet->setValue(2.0f);
    EXPECT_FLOAT_EQ(h.host.shared.dryWet.load(), 1.0f);
}

TEST(PluginParameters, EverySetterPostsTheChangeMessage)
{
    HostWithParameters h;
    for (auto* p : h.host.getParameters())
    {
        auto* t = dynamic_cast<TessalineParameters*>(p);
        // Skipped because the link offset's setValue ignores values from outside (see
        // LinkOffsetSetFromOutsideChangesNothing).
        if (t == h.params.linkOffset)
            continue;
        SCOPED_TRACE(t->getId());
        const int before = h.host.changeMessages;
        // Freeze and Feedback already default to 0, so setting them to 0 shows that a change
        // message is posted even when the value does not change.
        t->setValue(t == h.params.feedbackDelay ? 0.9f : 0.0f);
        EXPECT_GT(h.host.changeMessages, before);
    }
}

TEST(PluginParameters, PitchAndTimbreFactors)
{
    const struct
    {
        float pitch;
        float timbre;
        float pitchFactor;
        float formantFactor;
    } cases[] = {
        { 0.0f, 0.5f, 0.5f, 0.5f }, { 0.5f, 0.5f, 1.0f, 1.0f }, { 1.0f, 0.5f, 2.0f, 2.0f },
        { 0.5f, 1.0f, 1.0f, 0.5f }, { 0.5f, 0.0f, 1.0f, 2.0f }, { 0.75f, 0.25f, std::sqrt(2.0f), 2.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "pitch " << c.pitch << " timbre " << c.timbre);
        HostWithParameters h;
        // Unlinked first, since the defaults start linked and timbre would otherwise follow pitch.
        h.params.dimensionLinked->setValue(0.0f);
        h.params.pitch->setValue(c.pitch);
        h.params.timbre->setValue(c.timbre);
        EXPECT_NEAR(h.params.pitch->getProcessingValue(), c.pitchFactor, 1e-6f);
        EXPECT_NEAR(h.params.timbre->getProcessingValue(), c.formantFactor, 1e-6f);
        const auto requested = h.host.shared.pitcher.read();
        EXPECT_NEAR(requested.pitchFactor, c.pitchFactor, 1e-6f);
        EXPECT_NEAR(requested.formantFactor, c.formantFactor, 1e-6f);
    }
}

TEST(PluginParameters, UnlinkedPitchMovesTheFormantFactorWithIt)
{
    HostWithParameters h;
    h.params.dimensionLinked->setValue(0.0f);
    h.params.timbre->setValue(0.5f);
    h.params.pitch->setValue(1.0f);
    // Timbre keeps its stored 0.5, but the formant factor follows pitch: 2 / 1 = 2.
    EXPECT_FLOAT_EQ(h.params.timbre->getValue(), 0.5f);
    EXPECT_FLOAT_EQ(h.host.shared.pitcher.read().formantFactor, 2.0f);
}

TEST(PluginParameters, PitchStaysInsideTheUnitRangeWhenUnlinked)
{
    // MIDI notes two octaves away ask for values outside 0..1.
    HostWithParameters h;
    h.params.dimensionLinked->setValue(0.0f);
    // 1.5 is clipped to 1, giving a pitch factor of 2^(2 × 0.5) = 2.
    h.params.pitch->setValue(1.5f);
    EXPECT_FLOAT_EQ(h.params.pitch->getValue(), 1.0f);
    EXPECT_FLOAT_EQ(h.host.shared.pitcher.read().pitchFactor, 2.0f);
    h.params.pitch->setValue(-0.5f);
    EXPECT_FLOAT_EQ(h.params.pitch->getValue(), 0.0f);
    EXPECT_FLOAT_EQ(h.host.shared.pitcher.read().pitchFactor, 0.5f);
}

TEST(PluginParameters, LinkSetUpFromDefaults)
{
    HostWithParameters h;
    EXPECT_TRUE(h.params.pitch->isLinked());
    EXPECT_TRUE(h.params.timbre->isLinked());
    // Both defaults are 0.5, so the offset is 0 and both ranges span 0..1.
    EXPECT_FLOAT_EQ(h.params.linkOffset->getOffset(), 0.0f);
    EXPECT_FLOAT_EQ(h.params.pitch->getRangeStart(), 0.0f);
    EXPECT_FLOAT_EQ(h.params.pitch->getRangeEnd(), 1.0f);
    EXPECT_FLOAT_EQ(h.params.timbre->getRangeStart(), 0.0f);
    EXPECT_FLOAT_EQ(h.params.timbre->getRangeEnd(), 1.0f);
}

// Links at the given pitch and timbre and checks the offset and both ranges.
TEST(PluginParameters, LinkingTakesTheOffsetAndRanges)
{
    const struct
    {
        float pitch, timbre, offset, pitchStart, pitchEnd, timbreStart, timbreEnd;
    } cases[] = {
        { 0.75f, 0.5f, 0.25f, 0.25f, 1.0f, 0.0f, 0.75f },
        { 0.25f, 0.75f, -0.5f, 0.0f, 0.5f, 0.5f, 1.0f },
        { 0.5f, 0.5f, 0.0f, 0.0f, 1.0f, 0.0f, 1.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "pitch " << c.pitch << " timbre " << c.timbre);
        HostWithParameters h;
        h.params.dimensionLinked->setValue(0.0f);
        h.params.pitch->setValue(c.pitch);
        h.params.timbre->setValue(c.timbre);
        h.params.dimensionLinked->setValue(1.0f);
        EXPECT_FLOAT_EQ(h.params.linkOffset->getOffset(), c.offset);
        // The host sees it mapped onto 0..1.
        EXPECT_FLOAT_EQ(h.params.linkOffset->getValue(), (c.offset + 1.0f) / 2.0f);
        EXPECT_FLOAT_EQ(h.params.pitch->getLinkOffset(), c.offset);
        EXPECT_FLOAT_EQ(h.params.timbre->getLinkOffset(), c.offset);
        EXPECT_FLOAT_EQ(h.params.pitch->getRangeStart(), c.pitchStart);
        EXPECT_FLOAT_EQ(h.params.pitch->getRangeEnd(), c.pitchEnd);
        EXPECT_FLOAT_EQ(h.params.timbre->getRangeStart(), c.timbreStart);
        EXPECT_FLOAT_EQ(h.params.timbre->getRangeEnd(), c.timbreEnd);
    }
}

TEST(PluginParameters, LinkedPitchMovesTimbreWithinItsRange)
{
    HostWithParameters h;
    h.params.dimensionLinked->setValue(0.0f);
    h.params.pitch->setValue(0.75f);
    h.params.timbre->setValue(0.5f);
    h.params.dimensionLinked->setValue(1.0f);

    h.params.pitch->setValue(0.1f);
    // 0.1 is below the pitch range start of 0.25, so it is clipped there, and timbre becomes 0.25
    // − 0.25 = 0.
    EXPECT_FLOAT_EQ(h.params.pitch->getValue(), 0.25f);
    EXPECT_FLOAT_EQ(h.params.timbre->getValue(), 0.0f);
    // The formant factor is the pitch factor over the timbre factor: 2^(2 * 0.25).
    const auto requested = h.host.shared.pitcher.read();
    EXPECT_NEAR(requested.pitchFactor, std::exp2(-0.5f), 1e-6f);
    // Pitch factor 2^(−0.5) over timbre factor 2^(−1) gives √2.
    EXPECT_NEAR(requested.formantFactor, std::sqrt(2.0f), 1e-6f);

    h.params.pitch->setValue(0.9f);
    EXPECT_FLOAT_EQ(h.params.pitch->getValue(), 0.9f);
    // Inside the range pitch is kept as given, and timbre is 0.9 − 0.25 = 0.65.
    EXPECT_NEAR(h.params.timbre->getValue(), 0.65f, 1e-6f);
}

TEST(PluginParameters, LinkedTimbreSetValueStoresNothing)
{
    HostWithParameters h;
    // Linked with offset 0 from the defaults, so timbre follows pitch to 0.7.
    h.params.pitch->setValue(0.7f);
    const int before = h.host.changeMessages;
    // A linked timbre's setValue stores nothing and leaves pitch alone, yet still posts a change
    // message.
    h.params.timbre->setValue(0.2f);
    EXPECT_FLOAT_EQ(h.params.timbre->getValue(), 0.7f);
    EXPECT_FLOAT_EQ(h.params.pitch->getValue(), 0.7f);
    EXPECT_GT(h.host.changeMessages, before);
}

TEST(PluginParameters, LinkedTimbreSetValueAndNotifyMovesPitch)
{
    HostWithParameters h;
    h.params.dimensionLinked->setValue(0.0f);
    h.params.pitch->setValue(0.75f);
    h.params.timbre->setValue(0.5f);
    h.params.dimensionLinked->setValue(1.0f);

    struct Recorder : juce::AudioProcessorParameter::Listener
    {
        // Keeps the last value heard for each parameter index.
        void parameterValueChanged(int index, float v) override { last[index] = v; }
        void parameterGestureChanged(int, bool) override {}
        std::map<int, float> last;
    } recorder;
    h.params.timbre->addListener(&recorder);

    // With offset 0.25 timbre's range ends at 0.75, so 0.9 is clipped to 0.75 and pitch moves to
    // 0.75 + 0.25 = 1.0.
    h.params.timbre->setValueAndNotify(0.9f);
    EXPECT_FLOAT_EQ(h.params.timbre->getValue(), 0.75f);
    EXPECT_FLOAT_EQ(h.params.pitch->getValue(), 1.0f);
    // Timbre's own listener is told at once with the clipped value, not with 0.9.
    EXPECT_FLOAT_EQ(recorder.last.at(1), 0.75f);
    const auto requested = h.host.shared.pitcher.read();
    EXPECT_NEAR(requested.pitchFactor, 2.0f, 1e-6f);
    // Pitch factor 2 over timbre factor 2^(0.5) gives √2.
    EXPECT_NEAR(requested.formantFactor, std::sqrt(2.0f), 1e-6f);
    h.params.timbre->removeListener(&recorder);
}

TEST(PluginParameters, AParameterMovedThroughTheLinkIsToldFromTheTimer)
{
    // The partner's listeners (the host) hear of a move through the link at the processor's
    // next timer tick (dispatchPendingListenerMessage), with the value it holds then; a
    // partner that did not move is not told.
    HostWithParameters h;
    h.params.dimensionLinked->setValue(0.0f);
    h.params.pitch->setValue(0.6f);
    h.params.timbre->setValue(0.5f);
    // Offset is 0.6 − 0.5 = 0.1.
    h.params.dimensionLinked->setValue(1.0f);
    struct Recorder : juce::AudioProcessorParameter::Listener
    {
        void parameterValueChanged(int index, float v) override { told[index].push_back(v); }
        void parameterGestureChanged(int, bool) override {}
        std::map<int, std::vector<float>> told;
    } recorder;
    h.params.pitch->addListener(&recorder);
    h.params.timbre->addListener(&recorder);
    const auto tick = [&h]
    {
        h.params.pitch->dispatchPendingListenerMessage();
        h.params.timbre->dispatchPendingListenerMessage();
    };
    // Flushes anything left pending from the set-up, so only the moves below are recorded.
    tick();
    recorder.told.clear();

    h.params.pitch->setValue(0.8f);
    // Nothing is told synchronously when pitch moves timbre through the link.
    EXPECT_TRUE(recorder.told.empty());
    tick();
    // Timbre is told exactly once, with its value at the tick.
    EXPECT_EQ(recorder.told[1], std::vector<float>{ h.params.timbre->getValue() });
    // 0.8 − 0.1 = 0.7.
    EXPECT_NEAR(h.params.timbre->getValue(), 0.7f, 1e-6f);

    // The same pitch again moves nothing.
    recorder.told.clear();
    h.params.pitch->setValue(0.8f);
    tick();
    EXPECT_TRUE(recorder.told[1].empty());

    // Timbre moved by the editor takes pitch along.
    recorder.told.clear();
    h.params.timbre->setValueAndNotify(0.2f);
    tick();
    EXPECT_EQ(recorder.told[0], std::vector<float>{ h.params.pitch->getValue() });
    // 0.2 + 0.1 = 0.3.
    EXPECT_NEAR(h.params.pitch->getValue(), 0.3f, 1e-6f);
    h.params.pitch->removeListener(&recorder);
    h.params.timbre->removeListener(&recorder);
}

TEST(PluginParameters, PitchSetValueAndNotifyTellsTheHost)
{
    HostWithParameters h;
    struct Recorder : juce::AudioProcessorParameter::Listener
    {
        void parameterValueChanged(int index, float v) override
        {
            lastIndex = index;
            last = v;
        }
        void parameterGestureChanged(int, bool) override {}
        int lastIndex = -1;
        float last = -1.0f;
    } recorder;
    h.params.pitch->addListener(&recorder);
    // No tick is run, so setValueAndNotify on pitch tells its listener directly, at host index 0.
    h.params.pitch->setValueAndNotify(0.6f);
    EXPECT_EQ(recorder.lastIndex, 0);
    EXPECT_FLOAT_EQ(recorder.last, 0.6f);
    h.params.pitch->removeListener(&recorder);
}

TEST(PluginParameters, UnlinkingFreesTimbreAgain)
{
    HostWithParameters h;
    h.params.pitch->setValue(0.75f);
    // Unlinking resets the offset to 0 and lets timbre hold its own value again.
    h.params.dimensionLinked->setValue(0.0f);
    EXPECT_FLOAT_EQ(h.params.linkOffset->getOffset(), 0.0f);
    EXPECT_FALSE(h.params.pitch->isLinked());
    h.params.timbre->setValue(0.2f);
    EXPECT_FLOAT_EQ(h.params.timbre->getValue(), 0.2f);
    EXPECT_FLOAT_EQ(h.params.pitch->getValue(), 0.75f);
}

TEST(PluginParameters, LinkOffsetSetFromOutsideChangesNothing)
{
    HostWithParameters h;
    // A host value of 0.3 would stand for an offset of −0.4, but it is ignored and the offset
    // stays 0.
    h.params.linkOffset->setValue(0.3f);
    EXPECT_FLOAT_EQ(h.params.linkOffset->getOffset(), 0.0f);
    EXPECT_FLOAT_EQ(h.params.pitch->getLinkOffset(), 0.0f);
    h.params.pitch->setValue(0.8f);
    // Still linked with offset 0, so timbre follows pitch exactly.
    EXPECT_FLOAT_EQ(h.params.timbre->getValue(), 0.8f);
}

TEST(PluginParameters, ABlockNeverSeesHalfAPitchChange)
{
    // Pitch moves while timbre stays at 0.25, so every consistent pair has a formant factor of
    // pitch x sqrt(2). A reader on another thread must never see a new pitch with an old
    // formant factor.
    HostWithParameters h;
    h.params.dimensionLinked->setValue(0.0f);
    h.params.timbre->setValue(0.25f);
    std::atomic<bool> done{ false };
    // Cycles pitch from 0 to 1 in steps of 0.01 while the reader runs on this thread.
    std::thread writer([&] {
        for (int i = 0; i < 20000; ++i)
            h.params.pitch->setValue(float(i % 101) / 100.0f);
        done = true;
    });
    int torn = 0;
    int reads = 0;
    // Keeps reading until the writer has finished; done is atomic, so the reader is sure to see it
    // set.
    while (!done)
    {
        const auto r = h.host.shared.pitcher.read();
        // Each read is a single snapshot of the shared pitcher request. With timbre's factor at
        // 2^(−0.5), the ratio must be √2 whatever pitch the writer has just set.
        torn += std::abs(r.formantFactor / r.pitchFactor - std::sqrt(2.0f)) > 1e-4f;
        ++reads;
    }
    // Joined before the check so the writer cannot outlive h.
    writer.join();
    EXPECT_EQ(torn, 0) << "out of " << reads << " reads";
}
