#pragma once
// What the parameters need of the processor that owns them: the framework processor they
// register with (creation order is host order), its change message, its cross-thread values
// and the placing of its feedback rings' read positions.

#include <juce_audio_processors/juce_audio_processors.h>

#include "processor/ProcessorSharedValues.h"

namespace TessalinePitchV2
{

class ParameterHost
{
public:
    virtual ~ParameterHost() = default;

    virtual juce::AudioProcessor& getAudioProcessor() noexcept = 0;

    // Any thread: posts the processor's asynchronous change message.
    virtual void postChangeMessage() = 0;

    // Any thread, without a lock: whether the caller is the message thread, the only thread
    // that may send change messages at once. Without a message manager no message loop will
    // send them later, so every thread sends at once.
    virtual bool isMessageThread() const noexcept
    {
        auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();
        return messageManager == nullptr || messageManager->isThisTheMessageThread();
    }

    virtual ProcessorSharedValues& getSharedValues() noexcept = 0;

    // Any thread: the feedback rings delay by this many samples from the next block on.
    virtual void setFeedbackReadPositions(float delaySamples) noexcept = 0;

    // The sample rate the processor runs at, or 44100 before it has been given a usable one.
    double getCurrentSampleRate() noexcept;
};

} // namespace TessalinePitchV2
