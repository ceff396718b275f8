#pragma once
// Base of the plug-in's ten host parameters. Each keeps a normalised value (0..1 in the
// host's view) and a value in processing units, and hands the processing value to where it
// acts. Registering with the processor in the constructor makes creation order host order;
// plug-in code finds a parameter by its definition index instead (findParameterByIndex).
//
// Threads: setters run on the message thread, host threads and the audio thread (host
// automation, and MIDI for the pitch); both values are relaxed atomics, readable anywhere.
//
// Who hears of a change depends on where it came from. A value the host handed (automation, a
// state it loaded, its controller's value) is the host's own: it is never told back, and the
// editor learns of it from the processor's change message. A change of the plug-in's own (its
// editor, the link, the preset menu, MIDI, a re-timed delay) reaches the host: told to the
// listeners (the host's controller among them) on the host's UI thread, or handed to the
// format's link from any other thread (VST3: taken by the controller inside the host's call
// to it, or sent with the audio). Without a link (no VST3 wrapper) the listeners are told on
// the message thread, from the processor's timer for a change made elsewhere, since telling
// them locks.

#include <atomic>

#include <juce_audio_processors/juce_audio_processors.h>

#include "processor/ParameterHost.h"
#include "processor/TessalinePitchConstants.h"

namespace TessalinePitchV2
{

// The nearest integer, halves upward (the small bias keeps x.5 from rounding to even).
int roundToNearest(double x) noexcept;

// x limited to 0..1; NaN becomes 0.
float limitToUnit(float x) noexcept;

class TessalineParameters : public juce::AudioProcessorParameter
{
public:
    TessalineParameters(const ParameterDefinition& definition, ParameterHost& host);

    float getValue() const override;
    // Stores x limited to 0..1 and derives the processing value; posts the change message.
    void setValue(float x) override;
    float getDefaultValue() const override;
    juce::String getName(int maximumStringLength) const override;
    juce::String getLabel() const override;
    float getValueForText(const juce::String& text) const override;

    virtual void setIntegerValue(int v);
    virtual void setValueAndNotify(float x);
    // The nearest integer to the normalised value (0.5 gives 1).
    virtual int getIntegerValue() const;
    virtual void setProcessingValue(float x);

    // A change of the plug-in's own (the value held now) reaches the host: told to the
    // listeners at once on the host's UI thread (the message thread without a link), handed to
    // the link elsewhere, or without a link told at the processor's next timer tick. Nothing
    // while the calling thread applies a state the host gave. Any thread; no lock, no
    // allocation off the message thread.
    void tellListeners();
    // The same for a value that changed because another parameter or the tempo moved it: on
    // the host's UI thread it is told at the processor's next timer tick, since telling it at
    // once could come inside the host's own change of that other parameter, which the format
    // wrapper does not pass on. Any thread; no lock, no allocation.
    void tellListenersLater() noexcept;
    // Message thread: tells the change of the plug-in's own made since the last call, with the
    // value held now.
    void dispatchPendingListenerMessage();

    float getProcessingValue() const noexcept { return processingValue.load(std::memory_order_relaxed); }
    int getDefinitionIndex() const noexcept { return definitionIndex; }
    const juce::String& getId() const noexcept { return id; }

protected:
    // Message thread, around each telling of the listeners (the host among them): x is about
    // to be told; then x has been told, and value is this parameter's value after it.
    virtual void tellingListeners([[maybe_unused]] float x) noexcept {}
    virtual void listenersTold([[maybe_unused]] float x, [[maybe_unused]] float value) noexcept {}

    void storeValue(float x) noexcept { value.store(x, std::memory_order_relaxed); }
    void storeProcessingValue(float x) noexcept { processingValue.store(x, std::memory_order_relaxed); }
    // A setter's last step: the processor's change message. The value set is newer than a
    // change of the plug-in's own not yet told, which is then not told; a setter of the
    // plug-in's own tells its value after this.
    void noteChanged();

    const int definitionIndex;
    const juce::String id;
    const float defaultValue;
    ParameterHost& host;

private:
    void sendToListeners();
    void sendToHost(juce::VST3ClientExtensions::HostParameterLink& link) noexcept;
    // The format's link where there is one and the calling thread is not the host's UI thread
    // (where the listeners are told), else null.
    juce::VST3ClientExtensions::HostParameterLink* linkOffTheHostUiThread() const noexcept;

    std::atomic<float> value;
    std::atomic<float> processingValue;
    // A change of the plug-in's own waits for the processor's timer.
    std::atomic<bool> ownChangePending{ false };
};

// Parameters the host may not automate (the link offset and the two switches).
class TessalineParametersNonAutomatable : public TessalineParameters
{
public:
    using TessalineParameters::TessalineParameters;
    bool isAutomatable() const override;
};

class TessalineParametersNonAutomatableBool : public TessalineParametersNonAutomatable
{
public:
    using TessalineParametersNonAutomatable::TessalineParametersNonAutomatable;
};

// The first parameter of the processor's list with this definition index, or null.
TessalineParameters* findParameterByIndex(juce::AudioProcessor& processor, int definitionIndex);

} // namespace TessalinePitchV2
