#pragma once
// Creates the ten parameters with the processor as their host, in host order: "Pitch",
// "Timbre", "Voicing", "Freeze", "FeedbackDelay", "Feedback", "DryWet", "IsDelaySynced",
// "DimLinkOffset", "IsDimensionLinked"; then sets up the pitch/timbre link from its default
// and the delay's range. The framework's parameter list owns the parameters; this keeps plain
// pointers to them. Build it on the message thread while constructing the processor, after
// the host's shared values exist.

#include "processor/ParameterFeedbackDelayTime.h"
#include "processor/TessalineLinkParameters.h"
#include "processor/TessalineMixParameters.h"

namespace TessalinePitchV2
{

struct TessalineParameterSet
{
    explicit TessalineParameterSet(ParameterHost& host);

    ParameterPitch* pitch;
    ParameterTimbre* timbre;
    ParameterVoicing* voicing;
    ParameterFreeze* freeze;
    ParameterFeedbackDelayTime* feedbackDelay;
    ParameterFeedbackMix* feedback;
    ParameterDryWet* dryWet;
    ParameterIsDelaySynced* delaySynced;
    ParameterDimLinkOffset* linkOffset;
    ParameterIsDimLinked* dimensionLinked;
};

} // namespace TessalinePitchV2
