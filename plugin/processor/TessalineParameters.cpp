/*
 * A setter stores the value and its processing value, then noteChanged posts the change message
 * and drops any pending own change. A change of the plug-in's own then goes through tellListeners
 * or tellListenersLater, which tell the listeners at once, hand the value to the host link, or set
 * ownChangePending for the timer's dispatchPendingListenerMessage.
 */
#include "processor/TessalineParameters.h"

#include <cmath>

namespace TessalinePitchV2
{

int roundToNearest(double x) noexcept
{
    // The bias lifts values just under a half: 2.49999999 becomes 2.500000005 and rounds to 3.
    return int(std::lround(x + 1.5e-8));
}

float limitToUnit(float x) noexcept
{
    if (!(x > 0.0f))
        return 0.0f;
    return x < 1.0f ? x : 1.0f;
}

TessalineParameters::TessalineParameters(const ParameterDefinition& definition, ParameterHost& owner)
    : definitionIndex(definition.index),
      id(definition.id),
      defaultValue(definition.defaultValue),
      host(owner),
      value(definition.defaultValue),
      processingValue(definition.defaultValue)
{
    // Registration order becomes the host's parameter order.
    host.getAudioProcessor().addParameter(this);
}

float TessalineParameters::getValue() const
{
    return value.load(std::memory_order_relaxed);
}

void TessalineParameters::setValue(float x)
{
    const auto v = limitToUnit(x);
    storeValue(v);
    setProcessingValue(v);
    noteChanged();
}

float TessalineParameters::getDefaultValue() const
{
    return defaultValue;
}

juce::String TessalineParameters::getName(int maximumStringLength) const
{
    // The id serves as the displayed name, cut to the host's length.
    return id.substring(0, maximumStringLength);
}

juce::String TessalineParameters::getLabel() const
{
    return {};
}

float TessalineParameters::getValueForText(const juce::String& text) const
{
    return text.getFloatValue();
}

void TessalineParameters::setIntegerValue(int) {}

void TessalineParameters::setValueAndNotify(float) {}

int TessalineParameters::getIntegerValue() const
{
    return roundToNearest(getValue());
}

void TessalineParameters::setProcessingValue(float x)
{
    storeProcessingValue(x);
}

void TessalineParameters::tellListeners()
{
    // A state the host is applying is its own, so it is never told back.
    if (host.isApplyingHostState())
        return;
    auto* link = host.getHostLink();
    // With a link, only the host's UI thread tells the listeners directly; without one, the
    // message thread does.
    if (link != nullptr ? link->isHostUiThread() : host.isMessageThread())
    {
        // The value told now is the latest: a change told for later is told here. A change
        // made after the flag is cleared sets it again (the exchange orders the clearing
        // before the read of the value).
        ownChangePending.exchange(false, std::memory_order_acq_rel);
        sendToListeners();
    }
    else if (link != nullptr)
    {
        ownChangePending.exchange(false, std::memory_order_acq_rel);
        sendToHost(*link);
    }
    else
        ownChangePending.store(true, std::memory_order_release);
}

void TessalineParameters::tellListenersLater() noexcept
{
    if (host.isApplyingHostState())
        return;
    // Unlike tellListeners, this defers even on the host's UI thread, so the notice cannot land
    // inside the host's change of the other parameter.
    if (auto* link = linkOffTheHostUiThread())
    {
        ownChangePending.exchange(false, std::memory_order_acq_rel);
        sendToHost(*link);
    }
    else
        ownChangePending.store(true, std::memory_order_release);
}

void TessalineParameters::dispatchPendingListenerMessage()
{
    // Clearing and reading happen in one exchange, so a change made after this call stays pending
    // for the next tick.
    if (!ownChangePending.exchange(false, std::memory_order_acq_rel))
        return;
    // The editor closed since (the message thread is the plug-in's own again): the link.
    if (auto* link = linkOffTheHostUiThread())
        sendToHost(*link);
    else
        sendToListeners();
}

juce::VST3ClientExtensions::HostParameterLink* TessalineParameters::linkOffTheHostUiThread() const noexcept
{
    auto* link = host.getHostLink();
    return link != nullptr && !link->isHostUiThread() ? link : nullptr;
}

void TessalineParameters::sendToListeners()
{
    const float x = getValue();
    tellingListeners(x);
    sendValueChangedMessageToListeners(x);
    // Reads the value again, so the hook sees whether it moved while it was being told.
    listenersTold(x, getValue());
}

void TessalineParameters::sendToHost(juce::VST3ClientExtensions::HostParameterLink& link) noexcept
{
    const float x = getValue();
    tellingListeners(x);
    link.sendToHost(getParameterIndex(), x);
    listenersTold(x, getValue());
}

void TessalineParameters::noteChanged()
{
    host.postChangeMessage();
    ownChangePending.store(false, std::memory_order_release);
}

bool TessalineParametersNonAutomatable::isAutomatable() const
{
    return false;
}

TessalineParameters* findParameterByIndex(juce::AudioProcessor& processor, int definitionIndex)
{
    for (auto* p : processor.getParameters())
        if (auto* t = dynamic_cast<TessalineParameters*>(p); t != nullptr && t->getDefinitionIndex() == definitionIndex)
            return t;
    return nullptr;
}

} // namespace TessalinePitchV2
