#pragma once
// The parameters that hand a single value to the pitcher or the mixer: voicing (envelope
// order), freeze, dry/wet share and feedback amount. Threads: any; the values land in the
// processor's relaxed atomics, which the audio thread reads at the start of a block.

#include "processor/TessalineParameters.h"

namespace TessalinePitchV2
{

class ParameterVoicing : public TessalineParameters
{
public:
    explicit ParameterVoicing(ParameterHost& host);
    // Envelope order 8 at 0, 256 at 1 (82 at the default 0.3).
    void setValue(float x) override;
};

class ParameterFreeze : public TessalineParameters
{
public:
    explicit ParameterFreeze(ParameterHost& host);
    // On above 0.5; the stored value is exactly 0 or 1.
    void setValue(float x) override;
};

class ParameterDryWet : public TessalineParameters
{
public:
    explicit ParameterDryWet(ParameterHost& host);
    // 1 is fully processed, 0 fully dry.
    void setValue(float x) override;
};

class ParameterFeedbackMix : public TessalineParameters
{
public:
    explicit ParameterFeedbackMix(ParameterHost& host);
    // The share of the output fed back into the input.
    void setValue(float x) override;
};

} // namespace TessalinePitchV2
