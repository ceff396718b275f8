/*
 * Each setter limits its value to 0..1, stores it, derives a processing value, hands it to the
 * pitcher or a shared atomic, and posts the change message. No setter moves another parameter.
 */
#include "processor/TessalineMixParameters.h"

namespace TessalinePitchV2
{

ParameterVoicing::ParameterVoicing(ParameterHost& owner) : TessalineParameters(voicingDefinition, owner) {}

void ParameterVoicing::setValue(float x)
{
    const auto v = limitToUnit(x);
    storeValue(v);
    // The added 0.1 keeps the truncation below from landing a step low. For example, 0.3 gives
    // 74.4 + 8.1 = 82.5, which truncates to order 82.
    const float order = v * 248.0f + 8.0f + 0.1f;
    setProcessingValue(order);
    host.getSharedValues().pitcher.setEnvelopeOrder(int(order));
    noteChanged();
}

ParameterFreeze::ParameterFreeze(ParameterHost& owner) : TessalineParameters(freezeDefinition, owner) {}

void ParameterFreeze::setValue(float x)
{
    // Exactly 0.5 is off, and NaN is limited to 0, so it is off too.
    const bool on = limitToUnit(x) > 0.5f;
    storeValue(on ? 1.0f : 0.0f);
    setProcessingValue(on ? 1.0f : 0.0f);
    host.getSharedValues().pitcher.setFreeze(on);
    noteChanged();
}

ParameterDryWet::ParameterDryWet(ParameterHost& owner) : TessalineParameters(dryWetDefinition, owner) {}

void ParameterDryWet::setValue(float x)
{
    const auto v = limitToUnit(x);
    storeValue(v);
    setProcessingValue(v);
    host.getSharedValues().dryWet.store(v, std::memory_order_relaxed);
    noteChanged();
}

ParameterFeedbackMix::ParameterFeedbackMix(ParameterHost& owner) : TessalineParameters(feedbackDefinition, owner) {}

void ParameterFeedbackMix::setValue(float x)
{
    const auto v = limitToUnit(x);
    storeValue(v);
    setProcessingValue(v);
    host.getSharedValues().feedbackMix.store(v, std::memory_order_relaxed);
    noteChanged();
}

} // namespace TessalinePitchV2
