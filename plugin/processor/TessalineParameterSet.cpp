/*
 * Builds the parameters in host order, each registering itself from its base constructor, then
 * links pitch to timbre and the delay to its sync switch. The member order matters: timbre needs
 * pitch, and the link switch needs the offset.
 */
#include "processor/TessalineParameterSet.h"

namespace TessalinePitchV2
{

// Each constructor registers its parameter with the processor, which takes ownership.
TessalineParameterSet::TessalineParameterSet(ParameterHost& host)
    : pitch(new ParameterPitch(host)),
      timbre(new ParameterTimbre(host, *pitch)),
      voicing(new ParameterVoicing(host)),
      freeze(new ParameterFreeze(host)),
      feedbackDelay(new ParameterFeedbackDelayTime(host)),
      feedback(new ParameterFeedbackMix(host)),
      dryWet(new ParameterDryWet(host)),
      delaySynced(new ParameterIsDelaySynced(host, *feedbackDelay)),
      linkOffset(new ParameterDimLinkOffset(host, *pitch, *timbre)),
      dimensionLinked(new ParameterIsDimLinked(host, *linkOffset))
{
    // Only once timbre exists can pitch derive and publish a formant factor from it.
    pitch->setPartner(timbre);
    feedbackDelay->setSyncedParameter(delaySynced);
    feedbackDelay->updateRange();
}

} // namespace TessalinePitchV2
