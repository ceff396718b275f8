#pragma once
// Base of the plug-in's ten host parameters. Each keeps a normalised value (0..1 in the
// host's view) and a value in processing units, and hands the processing value to where it
// acts. Registering with the processor in the constructor makes creation order host order;
// plug-in code finds a parameter by its definition index instead (findParameterByIndex).
//
// Threads: setters run on the message thread, host threads and the audio thread (host
// automation, and MIDI for the pitch); both values are relaxed atomics, readable anywhere.
// Listeners (the host's controller, an open editor) are told only on the message thread: a
// change made elsewhere is told from the processor's timer, since telling them locks.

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

    // Tells the listeners the value this parameter holds: at once on the message thread,
    // otherwise at the processor's next timer tick. Any thread; no lock, no allocation.
    void tellListeners();
    // Tells the listeners at the processor's next timer tick, whatever the thread: for a value
    // that changed because another parameter or the tempo moved it. Telling them at once could
    // come inside the host's own change of that other parameter, which the format wrapper
    // does not pass on to the host. Any thread; no lock, no allocation.
    void tellListenersLater() noexcept;
    // Message thread: tells the listeners of a change made on another thread since the last
    // call, with the value held now.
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
    // A setter's last step: the processor's change message and, off the message thread, the
    // listeners' (the framework tells them itself only on the message thread).
    void noteChanged();

    const int definitionIndex;
    const juce::String id;
    const float defaultValue;
    ParameterHost& host;

private:
    void sendToListeners();

    std::atomic<float> value;
    std::atomic<float> processingValue;
    std::atomic<bool> listenersPending{ false };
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
