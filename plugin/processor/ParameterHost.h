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

    // How the host hears the plug-in's own changes where the format wrapper gives a way (VST3:
    // with the audio, or as edits on the host's UI thread), or null: then the listeners are
    // told on the message thread. Any thread.
    virtual juce::VST3ClientExtensions::HostParameterLink* getHostLink() const noexcept { return nullptr; }

    // Whether the calling thread is applying a state the host gave: its values are the host's,
    // so nothing of it is told back. Any thread.
    virtual bool isApplyingHostState() const noexcept { return false; }

    // Any thread: the feedback rings delay by this many samples from the next block on.
    virtual void setFeedbackReadPositions(float delaySamples) noexcept = 0;

    // The sample rate the processor runs at, or 44100 before it has been given a usable one.
    double getCurrentSampleRate() noexcept;
};

} // namespace TessalinePitchV2
