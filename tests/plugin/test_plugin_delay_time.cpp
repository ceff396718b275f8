// The feedback delay time: ranges, ring delays, units and the host's normalised mapping.

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/TestParameterHost.h"

using namespace TessalinePitchV2;
using TessalinePitchV2::test::HostWithParameters;

namespace
{

// A host prepared at 44100 Hz with latency 7170 and the given tempo, re-timed like
// prepareToPlay does.
struct DelayFixture
{
    explicit DelayFixture(float bpm = 120.0f, double sampleRate = 44100.0)
    {
        h.host.setSampleRate(sampleRate);
        h.host.shared.bpm = bpm;
        delay().updateTempo();
    }
    ParameterFeedbackDelayTime& delay() { return *h.params.feedbackDelay; }
    ParameterIsDelaySynced& synced() { return *h.params.delaySynced; }
    HostWithParameters h;
};

} // namespace

TEST(PluginDelayTime, RangeAfterConstructionIsSyncedAt120Bpm)
{
    HostWithParameters h;
    EXPECT_EQ(h.params.feedbackDelay->getMinValue(), 3);
    EXPECT_EQ(h.params.feedbackDelay->getMaxValue(), 10);
    EXPECT_EQ(h.params.feedbackDelay->getIntegerValue(), 6);
}

TEST(PluginDelayTime, SyncedRangesAndLimits)
{
    const struct
    {
        float bpm;
        int minValue, maxValue;
        int startValue, limitedValue;
    } cases[] = {
        { 120.0f, 3, 10, 6, 6 },
        { 60.0f, 1, 8, 10, 8 },
        { 60.0f, 1, 8, 0, 1 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.bpm << " bpm, value " << c.startValue);
        DelayFixture f;
        f.delay().setIntegerValue(c.startValue);
        f.h.host.shared.bpm = c.bpm;
        f.delay().updateTempo();
        EXPECT_EQ(f.delay().getMinValue(), c.minValue);
        EXPECT_EQ(f.delay().getMaxValue(), c.maxValue);
        EXPECT_EQ(f.delay().getIntegerValue(), c.limitedValue);
        EXPECT_FLOAT_EQ(f.h.host.readPositions.back(), f.delay().getProcessingValue());
    }
}

TEST(PluginDelayTime, SyncedValuesAndRingDelays)
{
    DelayFixture f;
    f.delay().setValue(0.0f);
    EXPECT_EQ(f.delay().getIntegerValue(), 3); // "1/16."
    f.delay().setValue(1.0f);
    EXPECT_EQ(f.delay().getIntegerValue(), 10); // "1"
    EXPECT_FLOAT_EQ(f.delay().getProcessingValue(), 88200.0f - 7170.0f);
    f.delay().setIntegerValue(6); // "1/4"
    EXPECT_FLOAT_EQ(f.delay().getProcessingValue(), 22050.0f - 7170.0f);
    EXPECT_FLOAT_EQ(f.h.host.readPositions.back(), 14880.0f);
    EXPECT_FLOAT_EQ(f.delay().getValue(), 3.0f / 7.0f);
}

TEST(PluginDelayTime, SyncedDelayAt60Bpm)
{
    DelayFixture f(60.0f);
    f.delay().setIntegerValue(6); // a quarter at 60 bpm is one second
    EXPECT_FLOAT_EQ(f.delay().getProcessingValue(), 44100.0f - 7170.0f);
}

TEST(PluginDelayTime, MillisecondMode)
{
    DelayFixture f;
    f.synced().setSynced(false);
    EXPECT_EQ(f.delay().getIntegerValue(), 500);
    EXPECT_EQ(f.delay().getMinValue(), 162); // the latency in milliseconds
    EXPECT_EQ(f.delay().getMaxValue(), 2000);

    f.delay().setIntegerValue(500);
    EXPECT_FLOAT_EQ(f.delay().getProcessingValue(), 14880.0f);
    EXPECT_FLOAT_EQ(f.h.host.readPositions.back(), 14880.0f);

    // The shortest delay is the latency: the ring itself then does not delay.
    f.delay().setValue(0.0f);
    EXPECT_EQ(f.delay().getIntegerValue(), 162);
    EXPECT_FLOAT_EQ(f.delay().getProcessingValue(), 0.0f);
    f.delay().setValue(1.0f);
    EXPECT_EQ(f.delay().getIntegerValue(), 2000);
    EXPECT_FLOAT_EQ(f.delay().getProcessingValue(), 88200.0f - 7170.0f);
}

TEST(PluginDelayTime, AutomationReplaysWhatWasRecorded)
{
    // The host records the normalised values setIntegerValue reports and plays them back
    // through setValue; both units must land on the same integer value again.
    for (const bool synced : { true, false })
    {
        SCOPED_TRACE(synced ? "synced" : "milliseconds");
        DelayFixture f;
        f.synced().setSynced(synced);
        struct Recorder : juce::AudioProcessorParameter::Listener
        {
            void parameterValueChanged(int, float v) override { last = v; }
            void parameterGestureChanged(int, bool) override {}
            float last = -1.0f;
        } recorder;
        f.delay().addListener(&recorder);
        for (int v = f.delay().getMinValue(); v <= f.delay().getMaxValue(); ++v)
        {
            f.delay().setIntegerValue(v);
            const auto recorded = recorder.last;
            const auto ringDelay = f.delay().getProcessingValue();
            f.delay().setIntegerValue(f.delay().getMinValue() == v ? v + 1 : f.delay().getMinValue());
            f.delay().setValue(recorded);
            ASSERT_EQ(f.delay().getIntegerValue(), v);
            ASSERT_FLOAT_EQ(f.delay().getProcessingValue(), ringDelay);
            ASSERT_FLOAT_EQ(f.delay().toNormalised(v), recorded);
        }
        f.delay().removeListener(&recorder);
    }
}

TEST(PluginDelayTime, SwitchingUnitsKeepsTheDelay)
{
    DelayFixture f;
    f.synced().setSynced(false);
    f.delay().setIntegerValue(500);
    f.synced().setSynced(true);
    EXPECT_EQ(f.delay().getIntegerValue(), 6); // "1/4" is 500 ms at 120 bpm
    EXPECT_EQ(f.delay().getMinValue(), 3);
    f.synced().setSynced(false);
    EXPECT_EQ(f.delay().getIntegerValue(), 500);
    EXPECT_EQ(f.delay().getMinValue(), 162);

    // Switching to the unit already in use converts nothing.
    f.synced().setSynced(false);
    EXPECT_EQ(f.delay().getIntegerValue(), 500);
}

TEST(PluginDelayTime, SwitchThroughTheHostAlsoConverts)
{
    // The last sync state follows the switch whatever sets it, so the editor's switch that
    // comes after a host change still converts correctly.
    DelayFixture f;
    f.synced().setValue(0.0f);
    EXPECT_EQ(f.delay().getIntegerValue(), 500);
    f.synced().setSynced(false);
    EXPECT_EQ(f.delay().getIntegerValue(), 500);
    f.synced().setSynced(true);
    EXPECT_EQ(f.delay().getIntegerValue(), 6);
}

TEST(PluginDelayTime, TheUnitFollowsTheEncoding)
{
    DelayFixture f;
    f.h.host.shared.latencySamples = 0;
    // While synced, 14 is still 14 ms, never a note row.
    f.delay().setIntegerValue(14);
    EXPECT_FLOAT_EQ(f.delay().getProcessingValue(), 617.0f);
    f.delay().setIntegerValue(13); // "3" at 120 bpm
    EXPECT_FLOAT_EQ(f.delay().getProcessingValue(), 264600.0f);
    // A state chunk restores milliseconds before it restores the switch.
    f.delay().setIntegerValue(500);
    EXPECT_FLOAT_EQ(f.delay().getProcessingValue(), 22050.0f);
    f.synced().setValue(0.0f);
    EXPECT_EQ(f.delay().getIntegerValue(), 500);
    f.delay().updateTempo();
    EXPECT_EQ(f.delay().getIntegerValue(), 500);
}

TEST(PluginDelayTime, ZeroSampleRateFallsBackToTheDefault)
{
    HostWithParameters h; // the framework reports 0 Hz before the host prepares
    h.params.feedbackDelay->updateTempo();
    EXPECT_EQ(h.params.feedbackDelay->getMinValue(), 3);
    EXPECT_EQ(h.params.feedbackDelay->getMaxValue(), 10);
    h.params.feedbackDelay->setIntegerValue(6);
    EXPECT_FLOAT_EQ(h.params.feedbackDelay->getProcessingValue(), 14880.0f);
    h.params.delaySynced->setSynced(false);
    EXPECT_EQ(h.params.feedbackDelay->getMinValue(), 162);
}

TEST(PluginDelayTime, UnusableTempoIsIgnored)
{
    for (const float bpm : { 0.0f, -60.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity() })
    {
        SCOPED_TRACE(bpm);
        DelayFixture f;
        f.h.host.shared.bpm = bpm;
        f.delay().updateTempo();
        EXPECT_FLOAT_EQ(f.delay().getTempo(), 120.0f);
        EXPECT_EQ(f.delay().getMinValue(), 3);
        EXPECT_EQ(f.delay().getMaxValue(), 10);
        EXPECT_FLOAT_EQ(f.delay().getProcessingValue(), 14880.0f);
    }
}

TEST(PluginDelayTime, DegenerateRangesStayFinite)
{
    // A latency beyond two seconds leaves no usable value in either unit.
    for (const bool synced : { true, false })
    {
        SCOPED_TRACE(synced ? "synced" : "milliseconds");
        DelayFixture f;
        f.synced().setSynced(synced);
        f.h.host.shared.latencySamples = 100000;
        f.delay().updateTempo();
        EXPECT_GE(f.delay().getMinValue(), f.delay().getMaxValue());
        for (const float x : { 0.0f, 0.5f, 1.0f })
        {
            f.delay().setValue(x);
            EXPECT_TRUE(std::isfinite(f.delay().getProcessingValue()));
            EXPECT_GE(f.delay().getProcessingValue(), 0.0f);
        }
        f.delay().setIntegerValue(f.delay().getMinValue());
        EXPECT_TRUE(std::isfinite(f.delay().getValue()));
        EXPECT_TRUE(std::isfinite(f.delay().toNormalised(12)));
    }
}

TEST(PluginDelayTime, ConversionsForTheControls)
{
    DelayFixture f;
    EXPECT_EQ(f.delay().noteIndexToMilliseconds(6), 500);
    EXPECT_EQ(f.delay().noteIndexToMilliseconds(0), 63); // 62.5 ms rounds up
    EXPECT_EQ(f.delay().noteIndexToMilliseconds(700), 700);
    EXPECT_EQ(f.delay().millisecondsToNoteIndex(5), 5);
    EXPECT_EQ(f.delay().millisecondsToNoteIndex(500), 6);
    EXPECT_EQ(f.delay().millisecondsToNoteIndex(100000), 13);
    const auto range = f.delay().getRange();
    EXPECT_EQ(range.minimum, 3);
    EXPECT_EQ(range.maximum, 10);
    EXPECT_EQ(range.step, 1);
}

TEST(PluginDelayTime, NoteLengthInBeatsAppliesTheDelayItSelects)
{
    // Nothing in the plug-in calls it; the delay it selects is applied as setIntegerValue
    // applies one, so the delay saved, heard and told never differ.
    struct Case
    {
        bool synced;
        float x;
        int delay;
        float beats;
        float ringDelay; // samples at 44100 Hz, minus the latency of 7170
    };
    const Case cases[] = {
        { true, 0.0f, 3, 0.375f, 8268.75f - 7170.0f },    // "1/16."
        { true, 1.0f, 10, 4.0f, 88200.0f - 7170.0f },     // "1"
        { false, 0.0f, 162, 0.324f, 7144.0f - 7170.0f },  // the latency: the ring does not delay
        { false, 1.0f, 2000, 4.0f, 88200.0f - 7170.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << (c.synced ? "synced " : "ms ") << c.x);
        DelayFixture f;
        f.synced().setSynced(c.synced);
        f.delay().setIntegerValue(c.synced ? 6 : 500);
        struct Recorder : juce::AudioProcessorParameter::Listener
        {
            void parameterValueChanged(int, float v) override { values.push_back(v); }
            void parameterGestureChanged(int, bool) override {}
            std::vector<float> values;
        } recorder;
        f.delay().addListener(&recorder);
        EXPECT_FLOAT_EQ(f.delay().noteLengthInBeats(c.x), c.beats);
        f.delay().removeListener(&recorder);
        EXPECT_EQ(f.delay().getIntegerValue(), c.delay);
        EXPECT_FLOAT_EQ(f.delay().getProcessingValue(), std::max(0.0f, c.ringDelay));
        EXPECT_FLOAT_EQ(f.h.host.readPositions.back(), std::max(0.0f, c.ringDelay));
        EXPECT_FLOAT_EQ(f.delay().getValue(), c.x);
        ASSERT_FALSE(recorder.values.empty());
        EXPECT_FLOAT_EQ(recorder.values.back(), c.x);
    }
}

TEST(PluginDelayTime, TheChosenDelayComesBackWhereTheRangeAllowsIt)
{
    // A re-timing limits the delay in effect to the range, never the delay chosen: a range that
    // allows it again gives it back, and the normalised value follows both moves.
    struct Case
    {
        const char* what;
        bool synced;
        int chosen;
        std::function<void(DelayFixture&)> narrow, widen;
        int narrowed;
    };
    const Case cases[] = {
        { "\"1\" at 60 bpm", true, 10,
          [](DelayFixture& f) { f.h.host.shared.bpm = 60.0f; },
          [](DelayFixture& f) { f.h.host.shared.bpm = 120.0f; }, 8 },
        // At 8 kHz without an engine the latency stays 7170 samples: 896 ms.
        { "500 ms at 8 kHz", false, 500,
          [](DelayFixture& f) { f.h.host.setSampleRate(8000.0); },
          [](DelayFixture& f) { f.h.host.setSampleRate(96000.0); }, 896 },
        { "\"1/4\" at 8 kHz", true, 6,
          [](DelayFixture& f) { f.h.host.setSampleRate(8000.0); },
          [](DelayFixture& f) { f.h.host.setSampleRate(96000.0); }, 8 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        DelayFixture f;
        f.synced().setSynced(c.synced);
        f.delay().setIntegerValue(c.chosen);
        const auto selected = [&f] { return f.delay().getMinValue() + int(std::lround((f.delay().getMaxValue() - f.delay().getMinValue()) * double(f.delay().getValue()) + 1.5e-8)); };

        c.narrow(f);
        f.delay().updateTempo();
        EXPECT_EQ(f.delay().getIntegerValue(), c.narrowed);
        EXPECT_EQ(f.delay().getChosenValue(), c.chosen);
        EXPECT_EQ(selected(), c.narrowed);

        c.widen(f);
        f.delay().updateTempo();
        EXPECT_EQ(f.delay().getIntegerValue(), c.chosen);
        EXPECT_EQ(selected(), c.chosen);
    }
}

TEST(PluginDelayTime, AValueToldBeforeTheRangeMovedComesBackWithoutEffect)
{
    // The host was told the value of 500 ms at 44.1 kHz; at 48 kHz the range starts lower, and
    // that value handed back would select 489 ms. It changes nothing, and the host is told the
    // value for 500 ms again; once that tell has reached it, the same value is a choice of the
    // host's own. A value of the host's own makes nothing stale any more.
    for (const bool hostMovesFirst : { false, true })
    {
        SCOPED_TRACE(hostMovesFirst ? "after a value of the host's own" : "handed back");
        DelayFixture f;
        struct Recorder : juce::AudioProcessorParameter::Listener
        {
            void parameterValueChanged(int, float v) override { values.push_back(v); }
            void parameterGestureChanged(int, bool) override {}
            std::vector<float> values;
        } recorder;
        f.delay().addListener(&recorder);
        f.synced().setSynced(false);
        f.delay().dispatchPendingListenerMessage();
        ASSERT_FALSE(recorder.values.empty());
        const float toldAt44 = recorder.values.back();
        ASSERT_EQ(f.delay().getIntegerValue(), 500);

        f.h.host.setSampleRate(48000.0);
        f.delay().updateTempo();
        ASSERT_EQ(f.delay().getIntegerValue(), 500);
        ASSERT_NE(f.delay().getValue(), toldAt44);
        const float valueAt48 = f.delay().getValue();
        if (hostMovesFirst)
        {
            f.delay().setValue(0.9f);
            EXPECT_EQ(f.delay().getIntegerValue(), 149 + 1666);
            f.delay().setValue(toldAt44);
            EXPECT_EQ(f.delay().getIntegerValue(), 489);
            f.delay().removeListener(&recorder);
            continue;
        }
        recorder.values.clear();
        f.delay().setValue(toldAt44);
        EXPECT_EQ(f.delay().getIntegerValue(), 500);
        EXPECT_FLOAT_EQ(f.delay().getProcessingValue(), 24000.0f - 7170.0f);
        EXPECT_FLOAT_EQ(f.delay().getValue(), valueAt48);
        EXPECT_TRUE(recorder.values.empty());
        f.delay().dispatchPendingListenerMessage();
        ASSERT_EQ(recorder.values.size(), 1u);
        EXPECT_FLOAT_EQ(recorder.values.back(), valueAt48);

        f.delay().setValue(toldAt44);
        EXPECT_EQ(f.delay().getIntegerValue(), 489);
        f.delay().removeListener(&recorder);
    }
}

TEST(PluginDelayTime, AValueHandedBackWhileItIsBeingToldAfterTheHostMovedOnChangesNothing)
{
    // At 8 kHz the 500 ms set is raised to the latency's 896 ms, whose value the host is told
    // later. While that tell is under way the host sets 1099 ms of its own (on another thread);
    // its handling of the tell then finds the controller's value changed and hands the told
    // value to the controller. 1099 ms stays, and the host is told its value again.
    DelayFixture f;
    f.synced().setSynced(false);
    f.delay().dispatchPendingListenerMessage();
    f.h.host.setSampleRate(8000.0);
    f.delay().updateTempo();
    ASSERT_EQ(f.delay().getIntegerValue(), 896);
    const float hostsOwn = float(1099 - 896) / float(2000 - 896);
    struct Host : juce::AudioProcessorParameter::Listener
    {
        explicit Host(ParameterFeedbackDelayTime& p, float own) : delay(p), hostsOwn(own) {}
        void parameterValueChanged(int, float v) override
        {
            told.push_back(v);
            if (told.size() > 1)
                return;
            delay.setValue(hostsOwn);
            delay.setValue(v);
        }
        void parameterGestureChanged(int, bool) override {}
        ParameterFeedbackDelayTime& delay;
        const float hostsOwn;
        std::vector<float> told;
    } host(f.delay(), hostsOwn);
    f.delay().addListener(&host);
    f.delay().dispatchPendingListenerMessage();
    f.delay().dispatchPendingListenerMessage();
    f.delay().removeListener(&host);
    ASSERT_EQ(host.told.size(), 2u);
    EXPECT_EQ(host.told.front(), 0.0f);
    EXPECT_EQ(f.delay().getIntegerValue(), 1099);
    EXPECT_EQ(f.delay().getChosenValue(), 1099);
    EXPECT_FLOAT_EQ(host.told.back(), f.delay().getValue());
    // The told value, which the host also queued for its next block, changes nothing either.
    f.delay().setValue(0.0f);
    EXPECT_EQ(f.delay().getIntegerValue(), 1099);
}

TEST(PluginDelayTime, EverySetterPlacesTheReadPositionsAndPostsChanges)
{
    DelayFixture f;
    const auto positions = f.h.host.readPositions.size();
    const auto messages = f.h.host.changeMessages;
    f.delay().setValue(0.9f);
    f.delay().setIntegerValue(4);
    EXPECT_EQ(f.h.host.readPositions.size(), positions + 2);
    EXPECT_EQ(f.h.host.changeMessages, messages + 2);
    // The same value again changes nothing.
    f.delay().setValue(f.delay().getValue());
    EXPECT_EQ(f.h.host.readPositions.size(), positions + 2);
}

TEST(PluginDelayTime, NormalisedValueFollowsSwitchesAndRetimingAndIsToldLater)
{
    // After a unit switch or a re-timing the normalised value still selects the delay in
    // effect (the one shown and saved); the listeners, the host among them, hear of it from the
    // processor's timer (dispatchPendingListenerMessage), not inside the change.
    DelayFixture f;
    struct Recorder : juce::AudioProcessorParameter::Listener
    {
        void parameterValueChanged(int, float v) override { values.push_back(v); }
        void parameterGestureChanged(int, bool) override {}
        std::vector<float> values;
    } recorder;
    f.delay().addListener(&recorder);
    const auto selected = [&f]
    {
        const int lo = f.delay().getMinValue();
        const int hi = f.delay().getMaxValue();
        return lo + int(std::lround((hi - lo) * double(f.delay().getValue()) + 1.5e-8));
    };
    struct Step
    {
        const char* what;
        std::function<void()> act;
        int delay;
        float ringDelay; // samples at 44100 Hz, minus the latency of 7170
    };
    const Step steps[] = {
        { "to milliseconds", [&] { f.synced().setSynced(false); }, 500, 22050.0f - 7170.0f },
        { "300 ms", [&] { f.delay().setIntegerValue(300); }, 300, 13230.0f - 7170.0f },
        // 300 ms lies between "1/8" and "1/8.": the longer note, and the delay heard with it.
        { "to a note", [&] { f.synced().setSynced(true); }, 5, 16537.5f - 7170.0f },
        { "slower tempo",
          [&]
          {
              f.h.host.shared.bpm = 60.0f;
              f.delay().updateTempo();
          },
          5, 33075.0f - 7170.0f },
        { "to milliseconds by the host", [&] { f.synced().setValue(0.0f); }, 750, 33075.0f - 7170.0f },
    };
    for (const auto& step : steps)
    {
        SCOPED_TRACE(step.what);
        recorder.values.clear();
        step.act();
        EXPECT_EQ(f.delay().getIntegerValue(), step.delay);
        EXPECT_EQ(selected(), step.delay) << f.delay().getValue();
        EXPECT_FLOAT_EQ(f.delay().getProcessingValue(), step.ringDelay);
        EXPECT_FLOAT_EQ(f.h.host.readPositions.back(), step.ringDelay);
        const auto toldAtOnce = recorder.values.size();
        f.delay().dispatchPendingListenerMessage();
        ASSERT_FALSE(recorder.values.empty());
        EXPECT_FLOAT_EQ(recorder.values.back(), f.delay().getValue());
        if (std::string(step.what) != "300 ms")
        {
            EXPECT_EQ(toldAtOnce, 0u);
        }
    }
    f.delay().removeListener(&recorder);
}
