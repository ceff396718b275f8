#include "processor/ParameterFeedbackDelayTime.h"

#include <algorithm>
#include <cmath>

namespace TessalinePitchV2
{

namespace
{
int toRow(int v) noexcept
{
    return std::clamp(v, 0, numNoteValues - 1);
}
} // namespace

ParameterFeedbackDelayTime::ParameterFeedbackDelayTime(ParameterHost& owner)
    : TessalineParameters(feedbackDelayDefinition, owner)
{
}

bool ParameterFeedbackDelayTime::isSynced() const
{
    if (syncedParameter == nullptr)
        return lastSynced.load(std::memory_order_relaxed);
    return syncedParameter->getValue() > 0.5f;
}

float ParameterFeedbackDelayTime::noteLengthInSamples(int row) const
{
    return std::trunc(noteValues[size_t(toRow(row))].wholeNotes * 60.0f * 4.0f / getTempo()
                      * noteSampleRate.load(std::memory_order_relaxed));
}

int ParameterFeedbackDelayTime::noteLengthInMilliseconds(int row) const
{
    return roundToNearest(60.0 / double(getTempo()) * (double(noteValues[size_t(toRow(row))].wholeNotes) * 4.0) * 1000.0);
}

int ParameterFeedbackDelayTime::millisecondsToSamples(int ms) const
{
    return roundToNearest(double(ms) * host.getCurrentSampleRate() / 1000.0);
}

float ParameterFeedbackDelayTime::ringDelayFor(int v) const
{
    const double latency = host.getSharedValues().latencySamples.load(std::memory_order_relaxed);
    double samples;
    if (v < firstMillisecondValue)
        samples = double(noteValues[size_t(toRow(v))].wholeNotes) * 4.0 * 60.0 * host.getCurrentSampleRate()
                  / double(getTempo());
    else
        samples = millisecondsToSamples(v);
    return float(std::max(0.0, samples - latency));
}

int ParameterFeedbackDelayTime::computeMinValue() const
{
    // At a rate low enough for the latency to pass the longest delay the range shrinks to
    // that longest delay: it never starts above it.
    return std::min(computeLatencyValue(), computeMaxValue());
}

// The shortest delay the latency leaves, in the current unit.
int ParameterFeedbackDelayTime::computeLatencyValue() const
{
    const int latency = host.getSharedValues().latencySamples.load(std::memory_order_relaxed);
    if (isSynced())
    {
        for (int row = 0; row < numNoteValues; ++row)
            if (noteLengthInSamples(row) >= float(latency))
                return row;
        return numNoteValues - 1;
    }
    // Below 14 the integer value would read as a note row; beyond the longest delay the
    // milliseconds are not needed (and at a tiny rate would not fit an int).
    const double latencyMs = double(latency) * 1000.0 / host.getCurrentSampleRate();
    if (!(latencyMs < double(maxMilliseconds)))
        return maxMilliseconds;
    return std::max(firstMillisecondValue, int(latencyMs));
}

int ParameterFeedbackDelayTime::computeMaxValue() const
{
    if (isSynced())
    {
        const auto longest = std::trunc(2.0 * host.getCurrentSampleRate());
        for (int row = numNoteValues - 1; row >= 0; --row)
            if (double(noteLengthInSamples(row)) <= longest)
                return row;
        return 0;
    }
    return maxMilliseconds;
}

void ParameterFeedbackDelayTime::updateRange()
{
    minValue.store(computeMinValue(), std::memory_order_relaxed);
    maxValue.store(computeMaxValue(), std::memory_order_relaxed);
}

ParameterFeedbackDelayTime::IntegerRange ParameterFeedbackDelayTime::getRange()
{
    updateRange();
    return { getMinValue(), getMaxValue(), 1 };
}

int ParameterFeedbackDelayTime::limitToRange(int v) const noexcept
{
    if (!host.getSharedValues().sampleRateSet.load(std::memory_order_relaxed))
        return isSynced() ? std::clamp(v, 0, numNoteValues - 1) : std::clamp(v, firstMillisecondValue, maxMilliseconds);
    const int lo = getMinValue();
    return std::clamp(v, lo, std::max(lo, getMaxValue()));
}

int ParameterFeedbackDelayTime::fromNormalised(float x) const
{
    const int lo = getMinValue();
    const int hi = getMaxValue();
    if (hi <= lo)
        return lo;
    return lo + roundToNearest(double(hi - lo) * double(limitToUnit(x)));
}

float ParameterFeedbackDelayTime::toNormalised(int v) const
{
    const int lo = getMinValue();
    const int hi = getMaxValue();
    if (hi <= lo)
        return 0.0f;
    return limitToUnit(float(v - lo) / float(hi - lo));
}

void ParameterFeedbackDelayTime::applyIntegerValue(int v)
{
    integerValue.store(v, std::memory_order_relaxed);
    storeProcessingValue(ringDelayFor(v));
}

void ParameterFeedbackDelayTime::placeReadPositions()
{
    host.setFeedbackReadPositions(getProcessingValue());
}

void ParameterFeedbackDelayTime::followIntegerValue(int v)
{
    // A value that still maps to v stays, so the host's own automation values are kept.
    if (fromNormalised(getValue()) == v)
        return;
    const float x = toNormalised(v);
    echoes.movedOn(x);
    storeValue(x);
    tellListenersLater();
}

void ParameterFeedbackDelayTime::tellingListeners(float x) noexcept
{
    echoes.telling(x);
}

void ParameterFeedbackDelayTime::listenersTold(float x, float value) noexcept
{
    echoes.told(x, value);
}

void ParameterFeedbackDelayTime::setValue(float x)
{
    const auto v = limitToUnit(x);
    if (v == getValue())
        return;
    if (echoes.isEcho(v))
    {
        // The host's copy of an older value: it is told the value in effect again.
        tellListenersLater();
        return;
    }
    echoes.forget();
    echoes.hostHolds(v);
    storeValue(v);
    const int chosen = fromNormalised(v);
    chosenValue.store(chosen, std::memory_order_relaxed);
    applyIntegerValue(chosen);
    placeReadPositions();
    noteChanged();
    postOwnChangeMessage();
}

int ParameterFeedbackDelayTime::toCurrentUnit(int v) const
{
    return inUnit(std::clamp(v, 0, maxMilliseconds), isSynced());
}

int ParameterFeedbackDelayTime::inUnit(int v, bool synced) const
{
    if (synced)
        return v >= firstMillisecondValue ? millisecondsToNoteIndex(v) : v;
    // A short note at a fast tempo is under 14 ms, a long one at a slow tempo over 2000.
    return std::clamp(noteIndexToMilliseconds(v), firstMillisecondValue, maxMilliseconds);
}

void ParameterFeedbackDelayTime::setIntegerValue(int v)
{
    chosenValue.store(v, std::memory_order_relaxed);
    applyIntegerValue(v);
    const float x = toNormalised(v);
    // Told at once on the message thread, in order with what the host was told before;
    // elsewhere the host is told later and can hand back its older value meanwhile.
    if (!host.isMessageThread())
        echoes.movedOn(x);
    storeValue(x);
    tellListeners();
    placeReadPositions();
    host.postChangeMessage();
}

void ParameterFeedbackDelayTime::restoreIntegerValue(int v)
{
    v = toCurrentUnit(v);
    const int limited = limitToRange(v);
    // The host's controller takes a state's values from the processor, not from a tell: what
    // the host was told before stays stale, even where the tell below reaches it.
    echoes.movedOn(toNormalised(limited));
    setIntegerValue(limited);
    chosenValue.store(v, std::memory_order_relaxed);
}

int ParameterFeedbackDelayTime::getIntegerValue() const
{
    return integerValue.load(std::memory_order_relaxed);
}

void ParameterFeedbackDelayTime::updateTempo()
{
    const auto bpm = host.getSharedValues().bpm.load(std::memory_order_relaxed);
    if (std::isfinite(bpm) && bpm > 0.0f)
        tempo.store(bpm, std::memory_order_relaxed);
    noteSampleRate.store(float(host.getCurrentSampleRate()), std::memory_order_relaxed);
    updateRange();
    const int v = limitToRange(getChosenValue());
    applyIntegerValue(v);
    followIntegerValue(v);
    placeReadPositions();
    host.postChangeMessage();
}

int ParameterFeedbackDelayTime::noteIndexToMilliseconds(int v) const
{
    return v >= firstMillisecondValue ? v : noteLengthInMilliseconds(v);
}

int ParameterFeedbackDelayTime::millisecondsToNoteIndex(int v) const
{
    if (v < firstMillisecondValue)
        return v;
    const auto samples = float(millisecondsToSamples(v));
    for (int row = 0; row < numNoteValues; ++row)
        if (noteLengthInSamples(row) + 100.0f >= samples)
            return row;
    return numNoteValues - 1;
}

float ParameterFeedbackDelayTime::noteLengthInBeats(float x)
{
    const int v = fromNormalised(x);
    setIntegerValue(v);
    if (v < firstMillisecondValue)
        return noteValues[size_t(toRow(v))].wholeNotes * 4.0f;
    return float(v) * getTempo() / 60000.0f;
}

void ParameterFeedbackDelayTime::syncChanged(bool synced)
{
    if (lastSynced.exchange(synced, std::memory_order_relaxed) == synced)
        return;
    // The choice is converted: a long note at a slow tempo is longer than the longest delay in
    // milliseconds, so it becomes one the new unit can hold.
    const int chosen = inUnit(getChosenValue(), synced);
    chosenValue.store(chosen, std::memory_order_relaxed);
    updateRange();
    // It takes effect at once, so the delay heard, the one shown and the host's value
    // all agree.
    const int v = limitToRange(chosen);
    applyIntegerValue(v);
    followIntegerValue(v);
    placeReadPositions();
    postOwnChangeMessage();
}

void ParameterFeedbackDelayTime::postOwnChangeMessage()
{
    if (host.isMessageThread())
        sendChangeMessage();
    else
        ownChangePending.store(true, std::memory_order_relaxed);
}

void ParameterFeedbackDelayTime::dispatchPendingChangeMessage()
{
    if (ownChangePending.exchange(false, std::memory_order_relaxed))
        sendChangeMessage();
}

ParameterIsDelaySynced::ParameterIsDelaySynced(ParameterHost& owner, ParameterFeedbackDelayTime& delayParameter)
    : TessalineParametersNonAutomatableBool(delaySyncDefinition, owner), delay(delayParameter)
{
}

void ParameterIsDelaySynced::setValue(float x)
{
    TessalineParameters::setValue(x);
    delay.syncChanged(getValue() > 0.5f);
}

void ParameterIsDelaySynced::setSynced(bool on)
{
    // The host hears the switch as one complete edit, so it keeps the state it saves in step.
    const float v = on ? 1.0f : 0.0f;
    beginChangeGesture();
    setValue(v);
    sendValueChangedMessageToListeners(v);
    endChangeGesture();
}

} // namespace TessalinePitchV2
