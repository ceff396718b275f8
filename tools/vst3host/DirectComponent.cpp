/*
 * Loads a bundle's shared library once per path, makes its audio component and controller,
 * connects them and drives them through host-owned objects that live as long as the
 * DirectComponent. Parameter values and note-ons queued with queueParameter and queueNoteOn fill
 * Changes and Events, which process() hands to the processor with OutputChanges and a running
 * ProcessContext, then empties. States pass both ways through StateStream. Only the module table
 * is locked; the per-instance queues, events and context are not, so queueing and processing must
 * not overlap. Set-up calls dereference the component and processor unchecked, so call them only
 * when getError() is empty.
 */
#include "DirectComponent.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>

#include <pluginterfaces/base/ipluginbase.h>

namespace vnthost
{
using namespace Steinberg;

class DirectModule
{
public:
    // Releases the factory before ModuleExit and closes the library last. `exit` is set only after
    // ModuleEntry succeeded, so a module whose entry failed is only closed.
    ~DirectModule()
    {
        if (factory != nullptr)
            factory->release();
        if (exit != nullptr)
            exit();
        if (handle != nullptr)
            dlclose(handle);
    }

    // The module of the bundle, loaded once while any caller holds it.
    static std::shared_ptr<DirectModule> get(const juce::String& bundlePath, juce::String& error)
    {
        // Function-local statics shared by every DirectComponent. The map holds weak pointers, so
        // a library unloads when its last holder goes, and a later call loads it again.
        static std::mutex lock;
        static std::map<juce::String, std::weak_ptr<DirectModule>> loaded;
        const std::lock_guard<std::mutex> guard(lock);
        // operator[] inserts an empty weak pointer on a first lookup; its lock() gives null, which
        // falls through to loading.
        if (auto module = loaded[bundlePath].lock())
            return module;
        // The constructor is private, so make_shared cannot reach it.
        auto module = std::shared_ptr<DirectModule>(new DirectModule);
        const juce::File bundle(bundlePath);
        // For "/x/Foo.vst3" this is "/x/Foo.vst3/Contents/x86_64-linux/Foo.so"; no other
        // architecture folder is tried.
        const auto file = bundle.getChildFile("Contents/x86_64-linux").getChildFile(bundle.getFileNameWithoutExtension() + ".so");
        // RTLD_LOCAL keeps the module's symbols out of the global namespace, so bundles exporting
        // the same entry names stay apart; RTLD_LAZY resolves functions on first call.
        module->handle = dlopen(file.getFullPathName().toRawUTF8(), RTLD_LOCAL | RTLD_LAZY);
        if (module->handle == nullptr)
        {
            error = "cannot load " + file.getFullPathName() + ": " + juce::String(dlerror());
            // Returning drops the only reference, and the destructor frees the half-made module.
            return nullptr;
        }
        using Entry = bool (*)(void*);
        using GetFactory = IPluginFactory* (*)();
        auto entry = reinterpret_cast<Entry>(dlsym(module->handle, "ModuleEntry"));
        auto getFactory = reinterpret_cast<GetFactory>(dlsym(module->handle, "GetPluginFactory"));
        // Short-circuiting calls ModuleEntry only when both symbols were found.
        if (entry == nullptr || getFactory == nullptr || !entry(module->handle))
        {
            error = "the module does not start";
            return nullptr;
        }
        // ModuleExit is optional; looked up only after a successful entry, so the destructor calls
        // it only for a started module.
        module->exit = reinterpret_cast<bool (*)()>(dlsym(module->handle, "ModuleExit"));
        module->factory = getFactory();
        if (module->factory == nullptr)
        {
            error = "the module has no factory";
            // The destructor runs here with `exit` set, so ModuleExit and dlclose both happen.
            return nullptr;
        }
        // Only successful loads are recorded; a failed path keeps its empty entry, so the next
        // call retries.
        loaded[bundlePath] = module;
        return module;
    }

    // Read by the DirectComponent constructor; the reference is released in the destructor.
    IPluginFactory* factory = nullptr;

private:
    DirectModule() = default;
    void* handle = nullptr;
    bool (*exit)() = nullptr;
};

namespace
{
// A host-owned COM object: lives as long as its owner, whatever the counts say.
#define VNT_HOST_OWNED_UNKNOWN(Interface)                                                  \
    tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override                 \
    {                                                                                      \
        if (FUnknownPrivate::iidEqual(iid, Interface::iid) || FUnknownPrivate::iidEqual(iid, FUnknown::iid)) \
        {                                                                                  \
            *obj = this;                                                                   \
            return kResultOk;                                                              \
        }                                                                                  \
        *obj = nullptr;                                                                    \
        return kNoInterface;                                                               \
    }                                                                                      \
    uint32 PLUGIN_API addRef() override { return 1; }                                      \
    uint32 PLUGIN_API release() override { return 1; }

// One parameter's points for a block.
class ValueQueue : public Vst::IParamValueQueue
{
public:
    // addRef and release always give 1 and never free; the queue lives as long as the vector that
    // holds it.
    VNT_HOST_OWNED_UNKNOWN(Vst::IParamValueQueue)
    Vst::ParamID PLUGIN_API getParameterId() override { return id; }
    // Each queue carries exactly one point, at offset 0, so the value applies from the block's
    // first frame.
    int32 PLUGIN_API getPointCount() override { return 1; }
    tresult PLUGIN_API getPoint(int32 index, int32& sampleOffset, Vst::ParamValue& v) override
    {
        if (index != 0)
            return kResultFalse;
        sampleOffset = 0;
        v = value;
        return kResultTrue;
    }
    // The plug-in cannot add points to the host's input.
    tresult PLUGIN_API addPoint(int32, Vst::ParamValue, int32&) override { return kResultFalse; }

    Vst::ParamID id = 0;
    double value = 0.0;
};
} // namespace

// The block's parameter changes: at most 16, one point each, storage reserved up front.
class DirectComponent::Changes : public Vst::IParameterChanges
{
public:
    VNT_HOST_OWNED_UNKNOWN(Vst::IParameterChanges)
    int32 PLUGIN_API getParameterCount() override { return count; }
    Vst::IParamValueQueue* PLUGIN_API getParameterData(int32 index) override
    {
        // The range check keeps the plug-in from reaching entries left over from earlier blocks
        // beyond `count`.
        return index >= 0 && index < count ? &queues[size_t(index)] : nullptr;
    }
    Vst::IParamValueQueue* PLUGIN_API addParameterData(const Vst::ParamID&, int32&) override { return nullptr; }

    void add(Vst::ParamID id, double value)
    {
        // Past 16 values in a block, further values are dropped silently; the same id queued twice
        // gives two queues.
        if (count < int32(queues.size()))
        {
            queues[size_t(count)].id = id;
            queues[size_t(count)].value = value;
            ++count;
        }
    }

    // Sixteen entries made at construction, so add() never allocates on the processing thread.
    std::vector<ValueQueue> queues = std::vector<ValueQueue>(16);
    int32 count = 0;
};

// One parameter's points from the plug-in: the last value is kept.
class OutputQueue : public Vst::IParamValueQueue
{
public:
    VNT_HOST_OWNED_UNKNOWN(Vst::IParamValueQueue)
    Vst::ParamID PLUGIN_API getParameterId() override { return id; }
    // points counts every addPoint, but only the last offset and value are stored. Example: points
    // (10, 0.2) then (300, 0.5) give points = 2, and both indices read (300, 0.5).
    int32 PLUGIN_API getPointCount() override { return points; }
    tresult PLUGIN_API getPoint(int32 index, int32& sampleOffset, Vst::ParamValue& v) override
    {
        if (index < 0 || index >= points)
            return kResultFalse;
        sampleOffset = offset;
        v = value;
        return kResultTrue;
    }
    tresult PLUGIN_API addPoint(int32 sampleOffset, Vst::ParamValue v, int32& index) override
    {
        offset = sampleOffset;
        value = v;
        // The index handed back is the count before the increment: 0 for the first point.
        index = points++;
        return kResultTrue;
    }

    Vst::ParamID id = 0;
    int32 points = 0;
    int32 offset = 0;
    double value = 0.0;
};

// The plug-in's output parameter changes of a block, storage reserved up front.
class DirectComponent::OutputChanges : public Vst::IParameterChanges
{
public:
    VNT_HOST_OWNED_UNKNOWN(Vst::IParameterChanges)
    int32 PLUGIN_API getParameterCount() override { return count; }
    Vst::IParamValueQueue* PLUGIN_API getParameterData(int32 index) override
    {
        return index >= 0 && index < count ? &queues[size_t(index)] : nullptr;
    }
    Vst::IParamValueQueue* PLUGIN_API addParameterData(const Vst::ParamID& id, int32& index) override
    {
        // A second request for the same id returns its existing queue, so each parameter has one
        // entry per block.
        for (int32 i = 0; i < count; ++i)
            if (queues[size_t(i)].id == id)
            {
                index = i;
                return &queues[size_t(i)];
            }
        // Only 64 distinct parameters per block; the 65th request gets null.
        if (count >= int32(queues.size()))
            return nullptr;
        auto& queue = queues[size_t(count)];
        queue.id = id;
        // The slot may hold an earlier block's queue, so its count is reset; offset and value are
        // replaced by the next addPoint.
        queue.points = 0;
        index = count++;
        return &queue;
    }

    std::vector<OutputQueue> queues = std::vector<OutputQueue>(64);
    int32 count = 0;
};

// The block's note events: at most 16, storage reserved up front.
class DirectComponent::Events : public Vst::IEventList
{
public:
    VNT_HOST_OWNED_UNKNOWN(Vst::IEventList)
    int32 PLUGIN_API getEventCount() override { return count; }
    tresult PLUGIN_API getEvent(int32 index, Vst::Event& e) override
    {
        if (index < 0 || index >= count)
            return kResultFalse;
        e = list[size_t(index)];
        return kResultOk;
    }
    tresult PLUGIN_API addEvent(Vst::Event&) override { return kResultFalse; }

    void add(const Vst::Event& e)
    {
        // Note events past 16 in a block are dropped silently.
        if (count < int32(list.size()))
            list[size_t(count++)] = e;
    }

    std::vector<Vst::Event> list = std::vector<Vst::Event>(16);
    int32 count = 0;
};

// The host's side of the controller: edits are taken, restarts go to the test's answer.
class DirectComponent::Handler : public Vst::IComponentHandler
{
public:
    VNT_HOST_OWNED_UNKNOWN(Vst::IComponentHandler)
    tresult PLUGIN_API beginEdit(Vst::ParamID) override { return kResultOk; }
    tresult PLUGIN_API performEdit(Vst::ParamID, Vst::ParamValue) override { return kResultOk; }
    tresult PLUGIN_API endEdit(Vst::ParamID) override { return kResultOk; }
    tresult PLUGIN_API restartComponent(int32 flags) override
    {
        // Called on whichever thread the plug-in calls restartComponent from; an empty function
        // answers nothing.
        if (answer)
            answer(flags);
        return kResultOk;
    }

    std::function<void(int32)> answer;
};

// Reads start at position 0, the start of the given bytes.
StateStream::StateStream(juce::MemoryBlock initial) : data(std::move(initial)) {}

tresult PLUGIN_API StateStream::queryInterface(const TUID iid, void** obj)
{
    if (FUnknownPrivate::iidEqual(iid, IBStream::iid) || FUnknownPrivate::iidEqual(iid, FUnknown::iid))
    {
        *obj = this;
        return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
}

tresult PLUGIN_API StateStream::read(void* buffer, int32 numBytes, int32* numBytesRead)
{
    // Clamps to what remains, never below zero. Example: size 100, position 90, 32 asked gives 10;
    // a position of 120 after a seek past the end gives 0.
    const auto n = int32(std::max<int64>(0, std::min<int64>(numBytes, int64(data.getSize()) - position)));
    if (n > 0)
        std::memcpy(buffer, static_cast<const char*>(data.getData()) + position, size_t(n));
    // Position advances only by bytes actually copied, so reading at the end returns kResultOk
    // with 0 read.
    position += n;
    if (numBytesRead != nullptr)
        *numBytesRead = n;
    return kResultOk;
}

tresult PLUGIN_API StateStream::write(void* buffer, int32 numBytes, int32* numBytesWritten)
{
    if (numBytes < 0)
        return kInvalidArgument;
    // Grows the block to position + numBytes when a write passes the end, including after a seek
    // beyond it.
    if (position + numBytes > int64(data.getSize()))
        data.setSize(size_t(position + numBytes));
    std::memcpy(static_cast<char*>(data.getData()) + position, buffer, size_t(numBytes));
    position += numBytes;
    if (numBytesWritten != nullptr)
        *numBytesWritten = numBytes;
    return kResultOk;
}

tresult PLUGIN_API StateStream::seek(int64 pos, int32 mode, int64* result)
{
    // Any mode other than set or current counts from the end. Example: size 50, seek(-10, end)
    // gives 40; a result below zero is clamped to 0.
    const int64 base = mode == kIBSeekSet ? 0 : mode == kIBSeekCur ? position : int64(data.getSize());
    position = std::max<int64>(0, base + pos);
    if (result != nullptr)
        *result = position;
    return kResultOk;
}

tresult PLUGIN_API StateStream::tell(int64* pos)
{
    if (pos != nullptr)
        *pos = position;
    return kResultOk;
}

// The queues are made first, before any step that can fail. If the module fails, get() has set
// `error` and `component` stays null, which later null checks rely on.
DirectComponent::DirectComponent(const juce::String& bundlePath)
    : changes(std::make_unique<Changes>()), outputChanges(std::make_unique<OutputChanges>()),
      events(std::make_unique<Events>())
{
    module = DirectModule::get(bundlePath, error);
    if (module == nullptr)
        return;
    auto& factory = *module->factory;
    // Stops at the first class of the audio-effect category that yields an IComponent; classes of
    // any other category are skipped.
    for (int32 i = 0; i < factory.countClasses() && component == nullptr; ++i)
    {
        PClassInfo info{};
        if (factory.getClassInfo(i, &info) == kResultOk && juce::String(info.category) == kVstAudioEffectClass)
            factory.createInstance(info.cid, Vst::IComponent::iid, reinterpret_cast<void**>(&component));
    }
    // Initialised with no host context.
    if (component == nullptr || component->initialize(nullptr) != kResultOk)
    {
        error = "no audio component";
        return;
    }
    // A second reference to the same object, released on its own in the destructor.
    component->queryInterface(Vst::IAudioProcessor::iid, reinterpret_cast<void**>(&processor));
    TUID controllerId{};
    if (processor == nullptr || component->getControllerClassId(controllerId) != kResultTrue
        || factory.createInstance(controllerId, Vst::IEditController::iid, reinterpret_cast<void**>(&controller)) != kResultTrue
        || controller == nullptr)
    {
        error = "no processor or controller";
        return;
    }
    // The controller's initialise result is not checked.
    controller->initialize(nullptr);
    // Connected both ways, as hosts do: the controller finds the processor's parameters.
    const auto [componentPoint, controllerPoint] = connectionPoints();
    // Connected only when both sides have a connection point; each point is released either way,
    // since queryInterface gave a reference.
    if (componentPoint != nullptr && controllerPoint != nullptr)
    {
        componentPoint->connect(controllerPoint);
        controllerPoint->connect(componentPoint);
    }
    if (componentPoint != nullptr)
        componentPoint->release();
    if (controllerPoint != nullptr)
        controllerPoint->release();
    // Activates event input bus 0 so queued note-ons reach the plug-in; its result is ignored.
    component->activateBus(Vst::kEvent, Vst::kInput, 0, true);
}

// Each non-null pointer returned carries a reference the caller must release.
std::pair<Vst::IConnectionPoint*, Vst::IConnectionPoint*> DirectComponent::connectionPoints()
{
    Vst::IConnectionPoint* componentPoint = nullptr;
    Vst::IConnectionPoint* controllerPoint = nullptr;
    if (component != nullptr)
        component->queryInterface(Vst::IConnectionPoint::iid, reinterpret_cast<void**>(&componentPoint));
    if (controller != nullptr)
        controller->queryInterface(Vst::IConnectionPoint::iid, reinterpret_cast<void**>(&controllerPoint));
    return { componentPoint, controllerPoint };
}

// Teardown in reverse of set-up, each step guarded so a partly built instance can be destroyed.
// The handler is detached before `handler` is freed with the members; `module` is declared first,
// so it is destroyed last, after every release.
DirectComponent::~DirectComponent()
{
    if (controller != nullptr && handler != nullptr)
        controller->setComponentHandler(nullptr);
    if (processor != nullptr)
        processor->setProcessing(false);
    if (component != nullptr)
        component->setActive(false);
    const auto [componentPoint, controllerPoint] = connectionPoints();
    if (componentPoint != nullptr && controllerPoint != nullptr)
    {
        componentPoint->disconnect(controllerPoint);
        controllerPoint->disconnect(componentPoint);
    }
    if (componentPoint != nullptr)
        componentPoint->release();
    if (controllerPoint != nullptr)
        controllerPoint->release();
    if (controller != nullptr)
    {
        controller->terminate();
        controller->release();
    }
    if (processor != nullptr)
        processor->release();
    if (component != nullptr)
    {
        component->terminate();
        component->release();
    }
}

bool DirectComponent::insert(double sampleRate, int maxBlock, bool processing)
{
    // Set-up, buses, arrangement, active, then processing; short-circuiting stops at the first
    // failure, leaving earlier steps in place.
    return setupProcessing(sampleRate, maxBlock) && activateAudioBuses(true, true)
           && setArrangements(Vst::SpeakerArr::kStereo, Vst::SpeakerArr::kStereo) && setActive(true)
           && (!processing || setProcessing(true));
}

bool DirectComponent::insertWith(Vst::SpeakerArrangement arrangement, double sampleRate, int maxBlock, bool processing)
{
    // The arrangement is set before setupProcessing, unlike insert().
    return activateAudioBuses(true, true) && setArrangements(arrangement, arrangement)
           && setupProcessing(sampleRate, maxBlock) && setActive(true) && (!processing || setProcessing(true));
}

void DirectComponent::onRestart(std::function<void(int32)> answer)
{
    if (controller == nullptr)
        return;
    if (handler == nullptr)
    {
        handler = std::make_unique<Handler>();
        controller->setComponentHandler(handler.get());
    }
    handler->answer = std::move(answer);
}

bool DirectComponent::reactivate(Vst::SpeakerArrangement input, Vst::SpeakerArrangement output)
{
    // Only the arrangement's result is reported; the plug-in is made active again even if it
    // refused, and processing is not turned back on.
    setProcessing(false);
    setActive(false);
    activateAudioBuses(true, true);
    const bool taken = setArrangements(input, output);
    setActive(true);
    return taken;
}

bool DirectComponent::setupProcessing(double sampleRate, int maxBlock, bool offline)
{
    // Fields in order: mode, sample size, maximum block, sample rate. The rate is also kept in
    // `context` for every block.
    Vst::ProcessSetup setup{ offline ? Vst::kOffline : Vst::kRealtime, Vst::kSample32, maxBlock, sampleRate };
    context.sampleRate = sampleRate;
    return processor->setupProcessing(setup) == kResultOk;
}

bool DirectComponent::activateAudioBuses(bool input, bool output)
{
    // Both calls are made even if the first fails; both must give kResultTrue.
    const bool in = component->activateBus(Vst::kAudio, Vst::kInput, 0, input) == kResultTrue;
    const bool out = component->activateBus(Vst::kAudio, Vst::kOutput, 0, output) == kResultTrue;
    return in && out;
}

bool DirectComponent::setArrangements(Vst::SpeakerArrangement input, Vst::SpeakerArrangement output)
{
    return processor->setBusArrangements(&input, 1, &output, 1) == kResultTrue;
}

bool DirectComponent::setActive(bool state)
{
    return component->setActive(state) == kResultOk;
}

bool DirectComponent::setProcessing(bool state)
{
    return processor->setProcessing(state) == kResultOk;
}

int DirectComponent::getLatency()
{
    // The latency in samples, narrowed to int.
    return int(processor->getLatencySamples());
}

std::optional<Vst::ParamID> DirectComponent::findParameter(const juce::String& title)
{
    // Linear search; the first parameter whose UTF-16 title matches wins.
    for (int32 i = 0; i < controller->getParameterCount(); ++i)
    {
        Vst::ParameterInfo info{};
        if (controller->getParameterInfo(i, info) == kResultTrue
            && juce::String(juce::CharPointer_UTF16(reinterpret_cast<const juce::CharPointer_UTF16::CharType*>(info.title))) == title)
            return info.id;
    }
    return std::nullopt;
}

std::vector<std::pair<Vst::ParamID, double>> DirectComponent::lastOutputChanges() const
{
    std::vector<std::pair<Vst::ParamID, double>> values;
    // Holds only the parameters touched in the last block, since process() resets the count before
    // each call.
    for (int32 i = 0; i < outputChanges->count; ++i)
        values.emplace_back(outputChanges->queues[size_t(i)].id, outputChanges->queues[size_t(i)].value);
    return values;
}

std::vector<Vst::ParamID> DirectComponent::parameterIds()
{
    std::vector<Vst::ParamID> ids;
    for (int32 i = 0; i < controller->getParameterCount(); ++i)
    {
        Vst::ParameterInfo info{};
        // Parameters whose info cannot be read are skipped, so a position in the result may differ
        // from the controller's index.
        if (controller->getParameterInfo(i, info) == kResultTrue)
            ids.push_back(info.id);
    }
    return ids;
}

void DirectComponent::queueParameter(Vst::ParamID id, double normalised)
{
    // No lock: call on the processing thread or between blocks, as the header says.
    changes->add(id, normalised);
}

bool DirectComponent::setControllerValue(Vst::ParamID id, double normalised)
{
    return controller->setParamNormalized(id, normalised) == kResultOk;
}

double DirectComponent::getControllerValue(Vst::ParamID id)
{
    return controller->getParamNormalized(id);
}

juce::MemoryBlock DirectComponent::getState()
{
    // A fresh stream each call; a failure gives an empty block, just as an empty state would.
    StateStream stream;
    if (component->getState(&stream) != kResultOk)
        return {};
    return stream.data;
}

bool DirectComponent::setState(const juce::MemoryBlock& state)
{
    // Each side gets its own stream starting at position 0; the component's read leaves its stream
    // at the end.
    StateStream forComponent(state);
    if (component->setState(&forComponent) != kResultOk)
        return false;
    // The framework's controller answers kNotImplemented after it has read the values.
    StateStream forController(state);
    // The result is ignored; the comment above says why.
    controller->setComponentState(&forController);
    return true;
}

void DirectComponent::queueNoteOn(int sampleOffset, int pitch, float velocity)
{
    // Zeroed first, so bus, channel and flags are 0; a noteId of -1 means the note has no id.
    Vst::Event e{};
    e.sampleOffset = sampleOffset;
    e.type = Vst::Event::kNoteOnEvent;
    e.noteOn.pitch = int16(pitch);
    e.noteOn.velocity = velocity;
    e.noteOn.noteId = -1;
    events->add(e);
}

tresult DirectComponent::process(float* const* in, int numIn, float* const* out, int numOut, int numSamples)
{
    Vst::AudioBusBuffers input{};
    input.numChannels = numIn;
    // AudioBusBuffers takes non-const pointers; in and out may be the same array.
    input.channelBuffers32 = const_cast<float**>(in);
    Vst::AudioBusBuffers output{};
    output.numChannels = numOut;
    output.channelBuffers32 = const_cast<float**>(out);

    // Tempo and time signature are always 120 and 4/4; only kPlaying follows setPlaying().
    context.state = (transportPlaying ? Vst::ProcessContext::kPlaying : 0) | Vst::ProcessContext::kTempoValid
                    | Vst::ProcessContext::kTimeSigValid;
    context.tempo = 120.0;
    context.timeSigNumerator = 4;
    context.timeSigDenominator = 4;

    Vst::ProcessData data{};
    // The mode is realtime here, whatever the offline flag given to setupProcessing.
    data.processMode = Vst::kRealtime;
    data.symbolicSampleSize = Vst::kSample32;
    data.numSamples = numSamples;
    data.numInputs = 1;
    data.numOutputs = 1;
    data.inputs = &input;
    data.outputs = &output;
    data.inputParameterChanges = changes.get();
    // Output changes are cleared before the call so lastOutputChanges() sees this block only;
    // input changes and events are cleared after, so each queued value is sent once, whatever the
    // result.
    outputChanges->count = 0;
    data.outputParameterChanges = outputChanges.get();
    data.inputEvents = events.get();
    data.processContext = &context;
    const auto result = processor->process(data);
    changes->count = 0;
    events->count = 0;
    // Advances even while the transport is stopped; after three blocks of 512 it is 1536.
    context.projectTimeSamples += numSamples;
    return result;
}
} // namespace vnthost
