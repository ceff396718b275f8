#pragma once
// The feedback loop's delay: milliseconds (up to 2000) or, while "IsDelaySynced" is on, a note
// value at the host tempo. The integer value says its unit by itself: 0..13 are rows of
// noteValues, 14 and above milliseconds. The processing value is the feedback ring's own
// delay in samples: the chosen delay minus the plug-in latency (the processed signal already
// arrives that late), never below 0; so the shortest loop delay is the latency.
//
// The delay the user chose (from the editor, the host or a state) stays the choice across
// re-timings: what is heard and shown is that choice limited to the current range, so a rate
// whose latency is longer than the choice (8 kHz, where no engine runs: 896 ms) raises the
// delay to the latency, a tempo at which the note chosen lasts over two seconds shortens it,
// and a later rate or tempo that allows the choice gives it back. A state saved meanwhile
// holds the choice; loading it limits it to the range again.
//
// Normalised values map linearly onto the integer range of the current unit (minValue..
// maxValue) in both directions, so automation the host recorded from setIntegerValue replays
// the same delay through setValue. The normalised value always maps to the integer value in
// effect: a unit switch or a re-timing that moves either moves it too, and the host hears of
// that from the message thread. A value the host hands back that was told before such a move
// is not taken as a choice (HostEchoes).
//
// Threads: updateTempo runs on the audio thread and in prepareToPlay; the setters on host and
// message threads. Every field is a relaxed atomic; the rings take a new delay at the start
// of a block. Besides the processor's change message it posts a change message of its own,
// which the delay controls listen to; raised off the message thread, that message waits for
// the processor's timer (dispatchPendingChangeMessage).

#include <atomic>

#include <juce_events/juce_events.h>

#include "processor/HostEchoes.h"
#include "processor/TessalineParameters.h"

namespace TessalinePitchV2
{

class ParameterIsDelaySynced;

class ParameterFeedbackDelayTime : public TessalineParameters, public juce::ChangeBroadcaster
{
public:
    struct IntegerRange
    {
        int minimum;
        int maximum;
        int step;
    };

    static constexpr int maxMilliseconds = 2000;
    // "1/4": the value at construction and where a state chunk has none.
    static constexpr int defaultIntegerValue = 6;

    explicit ParameterFeedbackDelayTime(ParameterHost& host);

    void setSyncedParameter(ParameterIsDelaySynced* synced) noexcept { syncedParameter = synced; }

    // Host and automation path: picks the integer value at x within the current range. A
    // value the host was told before the delay moved on without it (a re-timing, a unit switch,
    // a state) changes nothing when it comes back: the host is told the value again instead.
    void setValue(float x) override;
    // Editor path (and the user's choice); notifies the host of the matching normalised value.
    // The caller passes a value of the current unit within the range (see toCurrentUnit,
    // limitToRange).
    void setIntegerValue(int v) override;
    // State path: v in either encoding, converted to the current unit, becomes the choice; the
    // delay applied is it limited to the range.
    void restoreIntegerValue(int v);
    // v in the encoding of the current unit: a row while synced, milliseconds (14..2000)
    // otherwise; a value in the other encoding is converted to about the same delay.
    int toCurrentUnit(int v) const;
    // The delay in effect (what is heard and shown).
    int getIntegerValue() const override;
    // The delay chosen (what a state saves), in the current unit; getIntegerValue is it limited
    // to the range.
    int getChosenValue() const noexcept { return chosenValue.load(std::memory_order_relaxed); }

    // The usable integer range of the current unit.
    void updateRange();
    int computeMinValue() const;
    int computeMaxValue() const;
    int computeLatencyValue() const;
    IntegerRange getRange();
    // v limited to the current range; before a prepare has given the rate and latency the
    // range is not known, and v is only limited to its unit (a chunk loaded before the prepare
    // keeps its value until the prepare re-times it).
    int limitToRange(int v) const noexcept;
    int getMinValue() const noexcept { return minValue.load(std::memory_order_relaxed); }
    int getMaxValue() const noexcept { return maxValue.load(std::memory_order_relaxed); }

    // Stores v and its ring delay; the unit follows from the encoding.
    void applyIntegerValue(int v);

    // Takes the processor's tempo and sample rate, recomputes the range, limits the chosen
    // value to it, moves the normalised value with the range and places the feedback read
    // positions. A non-finite or non-positive tempo is kept out.
    void updateTempo();

    // Called when the sync switch changes, whatever changed it: converts the chosen value to
    // the new unit so that the delay stays about the same, applies it and moves the normalised
    // value with it.
    void syncChanged(bool synced);

    // Conversions for the editor's controls.
    float toNormalised(int v) const;
    int noteIndexToMilliseconds(int v) const;
    int millisecondsToNoteIndex(int v) const;
    // Applies the delay x selects in the current range, as setIntegerValue does, and returns
    // its length in beats (a note's, or the milliseconds' at the current tempo).
    float noteLengthInBeats(float x);

    bool isSynced() const;
    float getTempo() const noexcept { return tempo.load(std::memory_order_relaxed); }

    // Message thread: sends the change message raised off it since the last call, if any.
    void dispatchPendingChangeMessage();
    // Any thread: this parameter's own change message, at once on the message thread,
    // otherwise at the processor's next timer tick.
    void postOwnChangeMessage();

protected:
    void tellingListeners(float x) noexcept override;
    void listenersTold(float x, float value) noexcept override;

private:
    int fromNormalised(float x) const;
    float noteLengthInSamples(int row) const;
    int noteLengthInMilliseconds(int row) const;
    int millisecondsToSamples(int ms) const;
    float ringDelayFor(int v) const;
    void placeReadPositions();
    // Keeps the normalised value mapping to v in the current range: a value that no longer
    // does is replaced by v's and told to the listeners (the host) from the message thread.
    void followIntegerValue(int v);
    // v in the current unit's encoding (14..2000 ms, or a row).
    int inUnit(int v, bool synced) const;

    ParameterIsDelaySynced* syncedParameter = nullptr;
    std::atomic<int> minValue{ 0 };
    std::atomic<int> maxValue{ 0 };
    std::atomic<int> integerValue{ defaultIntegerValue };
    std::atomic<int> chosenValue{ defaultIntegerValue };
    std::atomic<float> tempo{ 120.0f };
    std::atomic<float> noteSampleRate{ 44100.0f };
    std::atomic<bool> lastSynced{ delaySyncDefinition.defaultValue > 0.5f };
    std::atomic<bool> ownChangePending{ false };
    HostEchoes echoes{ feedbackDelayDefinition.defaultValue };
};

class ParameterIsDelaySynced : public TessalineParametersNonAutomatableBool
{
public:
    ParameterIsDelaySynced(ParameterHost& host, ParameterFeedbackDelayTime& delay);

    // Any path that changes the switch converts the delay's value to the new unit.
    void setValue(float x) override;
    // The editor's unit switch.
    void setSynced(bool on);

private:
    ParameterFeedbackDelayTime& delay;
};

} // namespace TessalinePitchV2
