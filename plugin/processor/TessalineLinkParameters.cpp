/*
 * Flipping the link switch runs relink. It derives the offset from pitch and timbre and stores it
 * in the offset parameter. It then hands the link state and offset to both parameters so they
 * recompute their ranges, and posts the change message.
 */
#include "processor/TessalineLinkParameters.h"

#include <cmath>

namespace TessalinePitchV2
{

ParameterDimLinkOffset::ParameterDimLinkOffset(ParameterHost& owner, ParameterPitch& pitchParameter,
                                               ParameterTimbre& timbreParameter)
    : TessalineParametersNonAutomatable(linkOffsetDefinition, owner), pitch(pitchParameter), timbre(timbreParameter)
{
    setOffset(linkOffsetDefinition.defaultValue);
}

void ParameterDimLinkOffset::setValue(float) {}

float ParameterDimLinkOffset::getDefaultValue() const
{
    return toNormalised(defaultValue);
}

void ParameterDimLinkOffset::setOffset(float o)
{
    // For example, offset -0.2 is stored as 0.4 for the host and as -0.2 for getOffset.
    storeValue(limitToUnit(toNormalised(o)));
    setProcessingValue(o);
}

ParameterIsDimLinked::ParameterIsDimLinked(ParameterHost& owner, ParameterDimLinkOffset& offsetParameter)
    : TessalineParametersNonAutomatableBool(dimensionLinkDefinition, owner), offset(offsetParameter)
{
    setValue(dimensionLinkDefinition.defaultValue);
}

void ParameterIsDimLinked::setValue(float x)
{
    relink(x, std::nullopt);
}

void ParameterIsDimLinked::relink(float x, std::optional<float> savedOffset)
{
    TessalineParameters::setValue(x);
    const bool linked = getValue() > 0.5f;
    auto& pitch = offset.getPitch();
    auto& timbre = offset.getTimbre();
    auto o = linked ? pitch.getValue() - timbre.getValue() : 0.0f;
    // A link restored from a state chunk keeps its exact offset when the recomputed one is only a
    // rounding step away from it.
    if (linked && savedOffset.has_value() && std::abs(*savedOffset - o) <= 1.0e-6f)
        o = *savedOffset;
    offset.setOffset(o);
    pitch.setLink(linked, offset.getOffset());
    timbre.setLink(linked, offset.getOffset());
    host.postChangeMessage();
}

} // namespace TessalinePitchV2
