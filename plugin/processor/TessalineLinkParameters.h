#pragma once
// The pitch/timbre link: "IsDimensionLinked" switches it and "DimLinkOffset" holds pitch
// minus timbre while linked (0 otherwise; -1..1, so it is not limited to 0..1). Neither is
// automatable. Threads: any.

#include "processor/TessalineLinkedParameter.h"

namespace TessalinePitchV2
{

class ParameterDimLinkOffset : public TessalineParametersNonAutomatable
{
public:
    ParameterDimLinkOffset(ParameterHost& host, ParameterPitch& pitch, ParameterTimbre& timbre);

    // The offset follows from the link; a host or a state chunk setting it changes nothing.
    void setValue(float x) override;

    // Set by the link parameter only.
    void setOffset(float offset);

    ParameterPitch& getPitch() noexcept { return pitch; }
    ParameterTimbre& getTimbre() noexcept { return timbre; }

private:
    ParameterPitch& pitch;
    ParameterTimbre& timbre;
};

class ParameterIsDimLinked : public TessalineParametersNonAutomatableBool
{
public:
    // Sets up the link from its default.
    ParameterIsDimLinked(ParameterHost& host, ParameterDimLinkOffset& offset);

    // Linking takes the current pitch minus timbre as the offset; unlinking sets it to 0.
    void setValue(float x) override;

private:
    ParameterDimLinkOffset& offset;
};

} // namespace TessalinePitchV2
