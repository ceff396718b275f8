/*
 * Moves parameter values between a user interface, a host and a poll thread. ScaledPlugParameter
 * caches a 0..1 value and passes it through its scale to an attached host parameter only while a
 * gesture is open. It takes host values back through setFromHost, and each change schedules a
 * message-thread update unless the wrapper is polled. ConvertedPlugParameter is itself the host
 * parameter and runs defaults and texts through its converter. PlugParameterChangeAndNotifyThread
 * reads registered wrappers on an interval and triggers their updates.
 */
#include "toolkit/values/PlugParameters.h"

#include <cmath>

#include "toolkit/NewestFirst.h"

namespace vantor
{
namespace
{
// Every atomic access is relaxed: each value and flag is read on its own, with no ordering between
// them.
constexpr auto relaxed = std::memory_order_relaxed;

bool sameAtResolution (float a, float b, float resolution)
{
    // Two values count as equal when both land in the same truncated step, not when they lie
    // within a distance. At 1000, 0.5004 and 0.5009 both give 500, while 0.4999 and 0.5000 give
    // 499 and 500.
    return std::trunc (resolution * a) == std::trunc (resolution * b);
}
} // namespace

//==============================================================================
float ScaledPlugParameter::HostParameter::getValue() const { return owner.scale.map (owner.getValue()); }
void ScaledPlugParameter::HostParameter::setValue (float newValue) { owner.setFromHost (newValue); }
float ScaledPlugParameter::HostParameter::getDefaultValue() const { return owner.scale.map (owner.defaultValue); }
juce::String ScaledPlugParameter::HostParameter::getName (int maximumStringLength) const
{
    return owner.name.substring (0, juce::jmax (0, maximumStringLength));
}

//==============================================================================
ScaledPlugParameter::ScaledPlugParameter (juce::String parameterName, std::function<float()> source,
                                          float defaultValueToUse, ScaleDescription scaleToUse)
    : name (std::move (parameterName)), valueSource (std::move (source)), defaultValue (defaultValueToUse),
      cachedValue (defaultValueToUse), scale (std::move (scaleToUse)), hostParameter (*this)
{
}

ScaledPlugParameter::~ScaledPlugParameter() { cancelPendingUpdate(); }

float ScaledPlugParameter::getValue() const
{
    // Without a value source, the cache is read even while it is unset, which gives the default
    // passed to the constructor.
    if (cacheValid.load (relaxed) || ! valueSource)
        return cachedValue.load (relaxed);
    return valueSource();
}

void ScaledPlugParameter::setValue (float x)
{
    if (sameAtResolution (x, cachedValue.load (relaxed), 1000.0f))
        return;

    cachedValue.store (x, relaxed);
    cacheValid.store (true, relaxed);
    // A polled wrapper leaves notification to the poll thread.
    if (! polled.load (relaxed))
        triggerAsyncUpdate();

    // When the attached parameter is this wrapper's own HostParameter, its setValue reaches
    // setFromHost, which returns because the gesture flag is set, so the value does not loop back.
    if (hostAttached.load (relaxed) && gestureActive.load (relaxed))
        if (auto* host = attachedParameter.load (relaxed))
        {
            const auto mapped = scale.map (x);
            host->setValue (mapped);
            host->sendValueChangedMessageToListeners (mapped);
        }
}

void ScaledPlugParameter::beginGesture()
{
    if (hostAttached.load (relaxed))
        if (auto* host = attachedParameter.load (relaxed))
            host->beginChangeGesture();
    // The flag is set only after the host hears of the gesture, and endGesture clears it only
    // after endChangeGesture, so host echoes during either call are still ignored.
    gestureActive.store (true, relaxed);
}

void ScaledPlugParameter::endGesture()
{
    if (hostAttached.load (relaxed))
        if (auto* host = attachedParameter.load (relaxed))
            host->endChangeGesture();
    gestureActive.store (false, relaxed);
}

void ScaledPlugParameter::attachHostParameter (juce::AudioProcessorParameter* parameter)
{
    attachedParameter.store (parameter, relaxed);
    hostAttached.store (parameter != nullptr, relaxed);
}

void ScaledPlugParameter::setFromHost (float hostValue)
{
    if (gestureActive.load (relaxed))
        return;

    // The host value is clamped into 0..1 before unmap, so the threshold compares values in the
    // wrapper's own units.
    const auto u = scale.unmap (juce::jlimit (0.0f, 1.0f, hostValue));
    if (sameAtResolution (u, cachedValue.load (relaxed), 1000.0f))
        return;

    cachedValue.store (u, relaxed);
    cacheValid.store (true, relaxed);
    if (! polled.load (relaxed))
        triggerAsyncUpdate();
}

void ScaledPlugParameter::addListener (Listener* listener) { addToList (listeners, listener); }
void ScaledPlugParameter::removeListener (Listener* listener) { removeFromList (listeners, listener); }

void ScaledPlugParameter::handleAsyncUpdate()
{
    // AsyncUpdater merges triggers that arrive before the message thread runs, so several changes
    // may reach the listeners as one call that reads the latest value.
    callNewestFirst (listeners, [this] (Listener& l) { l.plugParameterChanged (*this); });
}

//==============================================================================
ConvertedPlugParameter::ConvertedPlugParameter (juce::String parameterName, juce::String labelText,
                                                float defaultValueToUse,
                                                std::unique_ptr<ValueConverter<float, float>> converterToUse,
                                                int steps)
    : converter (std::move (converterToUse)), name (std::move (parameterName)), label (std::move (labelText)),
      defaultValue (defaultValueToUse), numSteps (steps), value (defaultValueToUse)
{
}

ConvertedPlugParameter::~ConvertedPlugParameter() { cancelPendingUpdate(); }

void ConvertedPlugParameter::setValue (float newValue)
{
    // fetch_sub returns the count before the decrement. After setSkipCount (3), the calls that see
    // 3 and 2 are skipped and the third goes through. Storing 0 afterwards keeps a count of 0 from
    // running negative.
    if (skipCount.fetch_sub (1, relaxed) - 1 > 0)
        return;
    skipCount.store (0, relaxed);

    const auto previous = value.exchange (juce::jlimit (0.0f, 1.0f, newValue), relaxed);
    // Comparing the exchanged-out value with the clamped new one avoids a notification when the
    // host repeats a value; changed stays set until clearChanged.
    if (previous != value.load (relaxed))
    {
        changed.store (true, relaxed);
        triggerAsyncUpdate();
    }
}

float ConvertedPlugParameter::getDefaultValue() const
{
    // defaultValue goes through convertBack like typed text in getValueForText and is then
    // clamped; getValueForText itself does not clamp.
    auto v = defaultValue;
    if (converter != nullptr)
        converter->convertBack (defaultValue, v);
    return juce::jlimit (0.0f, 1.0f, v);
}

juce::String ConvertedPlugParameter::getName (int maximumStringLength) const
{
    return name.substring (0, juce::jmax (0, maximumStringLength));
}

int ConvertedPlugParameter::getNumSteps() const
{
    return numSteps == 0 ? juce::AudioProcessor::getDefaultNumParameterSteps() : numSteps;
}

juce::String ConvertedPlugParameter::getText (float normalisedValue, int maximumStringLength) const
{
    // v starts as the input, so without a converter the normalised value is shown as it is; a
    // negative length gives an empty text.
    auto v = normalisedValue;
    if (converter != nullptr)
        converter->convert (normalisedValue, v);
    return juce::String (v).substring (0, juce::jmax (0, maximumStringLength));
}

float ConvertedPlugParameter::getValueForText (const juce::String& text) const
{
    const auto shown = text.getFloatValue();
    auto v = shown;
    if (converter != nullptr)
        converter->convertBack (shown, v);
    return v;
}

float ConvertedPlugParameter::getConvertedValue() const
{
    const auto current = getValue();
    auto v = current;
    if (converter != nullptr)
        converter->convert (current, v);
    return v;
}

void ConvertedPlugParameter::addListener (Listener* listener) { addToList (listeners, listener); }
void ConvertedPlugParameter::removeListener (Listener* listener) { removeFromList (listeners, listener); }

void ConvertedPlugParameter::handleAsyncUpdate()
{
    callNewestFirst (listeners, [this] (Listener& l) { l.plugParameterChanged (*this); });
}

//==============================================================================
PlugParameterChangeAndNotifyThread::PlugParameterChangeAndNotifyThread (int pollIntervalMilliseconds)
    : juce::Thread ("vnt parameter poll"), pollInterval (pollIntervalMilliseconds)
{
}

PlugParameterChangeAndNotifyThread::~PlugParameterChangeAndNotifyThread()
{
    stopThread (1000);
    const juce::ScopedLock sl (lock);
    parameters.clear();
    lastValues.clear();
}

void PlugParameterChangeAndNotifyThread::addParameter (ScaledPlugParameter::Ptr parameter)
{
    if (parameter == nullptr)
        return;
    // The wrapper is marked polled before it joins the list, so it stops sending its own updates
    // before the first poll; its lastValues slot is added later by run.
    parameter->setPolled (true);
    const juce::ScopedLock sl (lock);
    parameters.add (parameter);
}

int PlugParameterChangeAndNotifyThread::getNumParameters() const
{
    const juce::ScopedLock sl (lock);
    return parameters.size();
}

void PlugParameterChangeAndNotifyThread::run()
{
    while (! threadShouldExit())
    {
        {
            // The lock is held for the whole pass, so addParameter and getNumParameters wait until
            // it ends.
            const juce::ScopedLock sl (lock);
            for (int i = 0; i < parameters.size(); ++i)
            {
                ScaledPlugParameter::Ptr p = parameters[i];
                const auto v = p->getValue();
                // A new slot starts at 0, so a first reading of 0.5 (50 against 0) triggers an
                // update, while a reading of 0.005 does not.
                if ((size_t) i >= lastValues.size())
                    lastValues.resize ((size_t) i + 1, 0.0f);
                if (! sameAtResolution (v, lastValues[(size_t) i], 100.0f))
                {
                    p->triggerUpdate();
                    // The last value moves only when an update is sent, so slow drift adds up:
                    // from 0.500 through 0.505 to 0.512, the third reading gives 51 against 50 and
                    // triggers.
                    lastValues[(size_t) i] = v;
                }
            }
        }
        wait (pollInterval);
    }

    const juce::ScopedLock sl (lock);
    // Once no thread polls them, the wrappers go back to triggering their own updates.
    for (auto* p : parameters)
        p->clearPolled();
    parameters.clear();
    lastValues.clear();
}
} // namespace vantor
