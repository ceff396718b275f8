#pragma once
// The pitch/timbre link: "IsDimensionLinked" switches it and "DimLinkOffset" holds pitch
// minus timbre while linked (0 otherwise). The offset lies in -1..1; the host sees it mapped
// onto 0..1 ((offset + 1) / 2) like every parameter, while the state chunk holds the offset
// itself. Neither is automatable. Threads: any.

#include <optional>

#include "processor/TessalineLinkedParameter.h"

namespace TessalinePitchV2
{

class ParameterDimLinkOffset : public TessalineParametersNonAutomatable
{
public:
    ParameterDimLinkOffset(ParameterHost& host, ParameterPitch& pitch, ParameterTimbre& timbre);

    // The offset follows from the link; a host or a state chunk setting it changes nothing.
    void setValue(float x) override;

    // The host's view of the default offset.
    float getDefaultValue() const override;

    // Set by the link parameter only.
    void setOffset(float offset);
    // Pitch minus timbre (-1..1).
    float getOffset() const noexcept { return getProcessingValue(); }

    static float toNormalised(float offset) noexcept { return (offset + 1.0f) * 0.5f; }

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
    // The same, but a link is made with savedOffset when pitch minus timbre is within a
    // rounding step of it (a state chunk's offset comes back exactly).
    void relink(float x, std::optional<float> savedOffset);

private:
    ParameterDimLinkOffset& offset;
};

} // namespace TessalinePitchV2
