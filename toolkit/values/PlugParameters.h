#pragma once
// Host-parameter wrappers that keep a cached value and tell their listeners on the message
// thread. Host, message and poll threads all touch the cached value, so it and its flags are
// atomics; listeners only ever run on the message thread (asynchronous updater).

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

#include <juce_audio_processors/juce_audio_processors.h>

#include "toolkit/values/ScaleDescription.h"
#include "toolkit/values/ValueConverter.h"

namespace vantor
{
// A value in 0..1 for the user interface, shown to a host through a scale: the host sees
// map (value), and a host's value v comes back as unmap (v). Changes below 0.001 are ignored.
class ScaledPlugParameter : public juce::ReferenceCountedObject,
                            private juce::AsyncUpdater
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<ScaledPlugParameter>;

    struct Listener
    {
        virtual ~Listener() = default;
        virtual void plugParameterChanged (ScaledPlugParameter& parameter) = 0;
    };

    // What a host sees: the wrapper's value through its scale.
    class HostParameter : public juce::AudioProcessorParameter
    {
    public:
        explicit HostParameter (ScaledPlugParameter& ownerToUse) : owner (ownerToUse) {}

        float getValue() const override;
        // Ignored during the wrapper's own gesture (it is the wrapper's echo).
        void setValue (float newValue) override;
        float getDefaultValue() const override;
        juce::String getName (int maximumStringLength) const override;
        juce::String getLabel() const override { return {}; }
        float getValueForText (const juce::String& text) const override { return text.getFloatValue(); }
        bool isHostAttached() const { return owner.isHostAttached(); }

    private:
        ScaledPlugParameter& owner;
    };

    // valueSource gives the current value while nothing is cached.
    ScaledPlugParameter (juce::String name, std::function<float()> valueSource, float defaultValue,
                         ScaleDescription scale);
    ~ScaledPlugParameter() override;

    // The cached value once one was set, else the value source's.
    float getValue() const;
    // From the user interface; reaches the host only during a gesture.
    void setValue (float x);
    void beginGesture();
    void endGesture();

    // The host-side parameter that setValue and the gestures drive (often getHostParameter());
    // it must outlive this wrapper or be detached with nullptr first.
    void attachHostParameter (juce::AudioProcessorParameter* parameter);
    HostParameter& getHostParameter() { return hostParameter; }

    bool isGestureActive() const { return gestureActive.load (std::memory_order_relaxed); }
    bool isHostAttached() const { return hostAttached.load (std::memory_order_relaxed); }
    float getDefaultValue() const { return defaultValue; }
    const juce::String& getName() const { return name; }
    ScaleDescription getScale() const { return scale; }
    juce::String getLabel() const { return {}; }
    float getValueForText (const juce::String& text) const { return text.getFloatValue(); }

    // Set by the poll thread, which then sends the updates itself.
    void setPolled (bool isPolled) { polled.store (isPolled, std::memory_order_relaxed); }
    void clearPolled() { setPolled (false); }
    bool isPolled() const { return polled.load (std::memory_order_relaxed); }

    // Listeners are told newest first, each once per update, whatever they add or remove
    // while told. Message thread.
    void addListener (Listener* listener);
    void removeListener (Listener* listener);

    // Any thread: the listeners run soon on the message thread.
    void triggerUpdate() { triggerAsyncUpdate(); }

private:
    void handleAsyncUpdate() override;
    // From the host: unmapped value, same threshold as setValue.
    void setFromHost (float hostValue);

    std::vector<Listener*> listeners;
    juce::String name;
    std::function<float()> valueSource;
    float defaultValue;
    std::atomic<float> cachedValue;
    ScaleDescription scale;
    HostParameter hostParameter;
    std::atomic<bool> gestureActive { false };
    std::atomic<bool> cacheValid { false };
    std::atomic<bool> polled { false };
    std::atomic<bool> hostAttached { false };
    std::atomic<juce::AudioProcessorParameter*> attachedParameter { nullptr };

    JUCE_DECLARE_NON_COPYABLE (ScaledPlugParameter)
};

// A host parameter whose texts and default come through a converter of floats. The host may
// set it from any thread; the listeners run on the message thread.
class ConvertedPlugParameter : public juce::AudioProcessorParameter,
                               private juce::AsyncUpdater
{
public:
    struct Listener
    {
        virtual ~Listener() = default;
        virtual void plugParameterChanged (ConvertedPlugParameter& parameter) = 0;
    };

    // numSteps 0 means the framework's default.
    ConvertedPlugParameter (juce::String name, juce::String label, float defaultValue,
                            std::unique_ptr<ValueConverter<float, float>> converter, int numSteps = 0);
    ~ConvertedPlugParameter() override;

    float getValue() const override { return value.load (std::memory_order_relaxed); }
    void setValue (float newValue) override;
    float getDefaultValue() const override;
    juce::String getName (int maximumStringLength) const override;
    juce::String getLabel() const override { return label; }
    int getNumSteps() const override;
    juce::String getText (float normalisedValue, int maximumStringLength) const override;
    float getValueForText (const juce::String& text) const override;

    // The current value through the converter (the value itself when it does not convert).
    float getConvertedValue() const;
    // The next count - 1 host calls of setValue are swallowed (echoes of the owner's changes).
    void setSkipCount (int count) { skipCount.store (count, std::memory_order_relaxed); }
    bool hasChanged() const { return changed.load (std::memory_order_relaxed); }
    void clearChanged() { changed.store (false, std::memory_order_relaxed); }

    // As ScaledPlugParameter's. Message thread.
    void addListener (Listener* listener);
    void removeListener (Listener* listener);

private:
    void handleAsyncUpdate() override;

    std::unique_ptr<ValueConverter<float, float>> converter;
    juce::String name, label;
    float defaultValue;
    int numSteps;
    std::atomic<float> value;
    std::atomic<bool> changed { false };
    std::atomic<int> skipCount { 0 };
    std::vector<Listener*> listeners;

    JUCE_DECLARE_NON_COPYABLE (ConvertedPlugParameter)
};

// Polls registered wrappers and sends their updates when a value moved by 0.01 or more.
class PlugParameterChangeAndNotifyThread : public juce::Thread
{
public:
    explicit PlugParameterChangeAndNotifyThread (int pollIntervalMilliseconds = 50);
    // Stops the thread, allowing it 1000 ms.
    ~PlugParameterChangeAndNotifyThread() override;

    // Marks the parameter as polled; message thread.
    void addParameter (ScaledPlugParameter::Ptr parameter);
    int getNumParameters() const;
    // Wakes the thread for a poll before the interval is over.
    void wakeUp() { notify(); }

    void run() override;

private:
    juce::CriticalSection lock;
    juce::ReferenceCountedArray<ScaledPlugParameter> parameters;
    std::vector<float> lastValues;
    const int pollInterval;
};
} // namespace vantor
