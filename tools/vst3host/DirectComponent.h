#pragma once
// A bundle's audio component driven through its raw VST3 interfaces, as a workstation such as
// Ardour 7 drives it: no hosting layer between the caller and the component. The caller
// activates buses, sets arrangements, sets up, activates and processes on the threads it
// chooses, and hands each block's channel pointers itself (pins it leaves unconnected
// included). Parameter values and MIDI notes go in with the next block, as a host's automation
// and note events do.
//
// Threads: construction and destruction on the caller's set-up thread; the other calls on
// whichever thread the caller means to test. process() allocates nothing of its own.

#include <juce_core/juce_core.h>

#include <pluginterfaces/base/ibstream.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivstevents.h>
#include <pluginterfaces/vst/ivstmessage.h>
#include <pluginterfaces/vst/ivstparameterchanges.h>
#include <pluginterfaces/vst/ivstprocesscontext.h>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace vnthost
{
// The bytes of a state as the host hands them to setState and takes them from getState, read
// and written from the start. Owned by the caller; any thread.
class StateStream : public Steinberg::IBStream
{
public:
    explicit StateStream(juce::MemoryBlock initial = {});

    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override;
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }
    Steinberg::tresult PLUGIN_API read(void* buffer, Steinberg::int32 numBytes, Steinberg::int32* numBytesRead) override;
    Steinberg::tresult PLUGIN_API write(void* buffer, Steinberg::int32 numBytes, Steinberg::int32* numBytesWritten) override;
    Steinberg::tresult PLUGIN_API seek(Steinberg::int64 pos, Steinberg::int32 mode, Steinberg::int64* result) override;
    Steinberg::tresult PLUGIN_API tell(Steinberg::int64* pos) override;

    juce::MemoryBlock data;
    Steinberg::int64 position = 0;
};

// The loaded module of a bundle (ModuleEntry called); it stays loaded while any
// DirectComponent made from it lives.
class DirectModule;

class DirectComponent
{
public:
    explicit DirectComponent(const juce::String& bundlePath);
    ~DirectComponent();
    DirectComponent(const DirectComponent&) = delete;
    DirectComponent& operator=(const DirectComponent&) = delete;

    // Empty when the component and its controller were made, initialised and connected.
    const juce::String& getError() const noexcept { return error; }

    // --- what Ardour 7 does
    // Inserts it as the host's set-up thread does: set-up, both audio buses active, the
    // stereo arrangement, active (and processing when `processing`). True when all succeed.
    bool insert(double sampleRate, int maxBlock, bool processing);
    // Inserts it with another arrangement, set before anything is set up, so that the plug-in
    // is prepared for that arrangement from the start (a fresh instance of it).
    bool insertWith(Steinberg::Vst::SpeakerArrangement arrangement, double sampleRate, int maxBlock, bool processing);
    // What the first cycle of a track that connects fewer pins does on the processing thread:
    // not processing, inactive, the buses active, the track's arrangement, active again.
    // Returns whether the plug-in took the arrangement.
    bool reactivate(Steinberg::Vst::SpeakerArrangement input, Steinberg::Vst::SpeakerArrangement output);

    // --- set-up calls (kResultTrue / kResultOk give true)
    bool setupProcessing(double sampleRate, int maxBlock, bool offline = false);
    bool activateAudioBuses(bool input, bool output);
    bool setArrangements(Steinberg::Vst::SpeakerArrangement input, Steinberg::Vst::SpeakerArrangement output);
    bool setActive(bool state);
    bool setProcessing(bool state);
    int getLatency();

    // Makes the host answer the plug-in's restartComponent with `answer` (flags), called on
    // the thread the plug-in calls from: its message thread, at once from inside whatever
    // call of the host's runs there, or later on its own. Set before the calls that may
    // restart it; by default the host answers nothing.
    void onRestart(std::function<void(Steinberg::int32 flags)> answer);

    // The id of the parameter whose title is `title`.
    std::optional<Steinberg::Vst::ParamID> findParameter(const juce::String& title);
    // Every parameter's id, in the controller's order.
    std::vector<Steinberg::Vst::ParamID> parameterIds();
    // Sent with the next block at its first frame (up to 16 per block). Call on the thread
    // that processes, or between its blocks.
    void queueParameter(Steinberg::Vst::ParamID id, double normalised);
    // A note-on sent with the next block at its frame `sampleOffset` (up to 16 per block).
    void queueNoteOn(int sampleOffset, int pitch, float velocity);

    // --- the host's side of the controller, as its UI thread uses it
    bool setControllerValue(Steinberg::Vst::ParamID id, double normalised);
    double getControllerValue(Steinberg::Vst::ParamID id);
    // The component's state (getState), empty when it gives none.
    juce::MemoryBlock getState();
    // Loads a state as hosts do: the component's setState, then the controller's
    // setComponentState with the same bytes. True when the component took it.
    bool setState(const juce::MemoryBlock& state);

    // One block: one input and one output bus of the given channel pointers (in and out may
    // share pointers, as in-place hosts do). Returns the component's result.
    Steinberg::tresult process(float* const* in, int numIn, float* const* out, int numOut, int numSamples);
    // Whether the transport plays in the blocks from now on (it does by default).
    void setPlaying(bool playing) noexcept { transportPlaying = playing; }
    // The plug-in's output parameter changes of the last block: each parameter's last value.
    std::vector<std::pair<Steinberg::Vst::ParamID, double>> lastOutputChanges() const;

private:
    class Changes;
    class OutputChanges;
    class Events;
    class Handler;

    // The component's and the controller's connection points (each released by the caller).
    std::pair<Steinberg::Vst::IConnectionPoint*, Steinberg::Vst::IConnectionPoint*> connectionPoints();

    std::shared_ptr<DirectModule> module;
    juce::String error;
    Steinberg::Vst::IComponent* component = nullptr;
    Steinberg::Vst::IAudioProcessor* processor = nullptr;
    Steinberg::Vst::IEditController* controller = nullptr;
    std::unique_ptr<Changes> changes;
    std::unique_ptr<OutputChanges> outputChanges;
    bool transportPlaying = true;
    std::unique_ptr<Events> events;
    std::unique_ptr<Handler> handler;
    Steinberg::Vst::ProcessContext context{};
};
} // namespace vnthost
