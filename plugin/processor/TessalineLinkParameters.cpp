#include "processor/TessalineLinkParameters.h"

namespace TessalinePitchV2
{

ParameterDimLinkOffset::ParameterDimLinkOffset(ParameterHost& owner, ParameterPitch& pitchParameter,
                                               ParameterTimbre& timbreParameter)
    : TessalineParametersNonAutomatable(linkOffsetDefinition, owner), pitch(pitchParameter), timbre(timbreParameter)
{
}

void ParameterDimLinkOffset::setValue(float) {}

void ParameterDimLinkOffset::setOffset(float o)
{
    storeValue(o);
    setProcessingValue(o);
}

ParameterIsDimLinked::ParameterIsDimLinked(ParameterHost& owner, ParameterDimLinkOffset& offsetParameter)
    : TessalineParametersNonAutomatableBool(dimensionLinkDefinition, owner), offset(offsetParameter)
{
    setValue(dimensionLinkDefinition.defaultValue);
}

void ParameterIsDimLinked::setValue(float x)
{
    TessalineParameters::setValue(x);
    const bool linked = getValue() > 0.5f;
    auto& pitch = offset.getPitch();
    auto& timbre = offset.getTimbre();
    offset.setOffset(linked ? pitch.getValue() - timbre.getValue() : 0.0f);
    pitch.setLink(linked, offset.getValue());
    timbre.setLink(linked, offset.getValue());
    host.postChangeMessage();
}

} // namespace TessalinePitchV2
