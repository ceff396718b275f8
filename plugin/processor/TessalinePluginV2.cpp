#include "processor/TessalinePluginV2.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "editor/TessalinePluginEditorV2.h"
#include "processor/EditorStateOwner.h"
#include "processor/TessalineBusLayouts.h"
#include "processor/TessalineStateChunk.h"
#include "vector/VectorOps.h"

namespace TessalinePitchV2
{

namespace
{
// Set on the thread the processors' timer runs on, the message thread. A recorded thread id
// would not do: once the message thread changes (a host attaching its run loop) and the old
// one ends, a new thread (a host's next audio thread) can get the same id. Initial-exec: the
// bundle's storage is static, so no thread ever allocates to read it.
__attribute__((tls_model("initial-exec"))) thread_local bool onMessageThread = false;

// Set while the calling thread applies a state the host gave.
__attribute__((tls_model("initial-exec"))) thread_local bool applyingHostState = false;

float finiteOrZero(float x) noexcept
{
    return std::isfinite(x) ? x : 0.0f;
}

// The look-and-feels of the live instances, oldest first, and the one of them that is the
// process default. The framework resolves typefaces only through the default, so an instance's
// becomes it when its first editor opens, and when the instance that holds it goes, the default
// passes to another live instance's rather than to none. The default lives in the framework's
// desktop, whose making starts the desktop's settings helpers (a process, waited for): an
// instance without an editor never touches it.
struct LookAndFeelRegistry
{
    juce::CriticalSection lock;
    juce::Array<TessalineLookAndFeel*> live;
    TessalineLookAndFeel* installed = nullptr;
};

LookAndFeelRegistry& lookAndFeels()
{
    static LookAndFeelRegistry registry;
    return registry;
}

void registerLookAndFeel(TessalineLookAndFeel& lookAndFeel)
{
    auto& registry = lookAndFeels();
    const juce::ScopedLock lock(registry.lock);
    registry.live.addIfNotAlreadyThere(&lookAndFeel);
}

void installAsDefault(TessalineLookAndFeel& lookAndFeel)
{
    auto& registry = lookAndFeels();
    const juce::ScopedLock lock(registry.lock);
    registry.installed = &lookAndFeel;
    juce::LookAndFeel::setDefaultLookAndFeel(&lookAndFeel);
}

void withdrawFromDefault(TessalineLookAndFeel& lookAndFeel)
{
    auto& registry = lookAndFeels();
    const juce::ScopedLock lock(registry.lock);
    registry.live.removeFirstMatchingValue(&lookAndFeel);
    if (registry.installed != &lookAndFeel)
        return;
    // Unless something else has been made the default since.
    registry.installed = nullptr;
    if (&juce::LookAndFeel::getDefaultLookAndFeel() != &lookAndFeel)
        return;
    registry.installed = registry.live.isEmpty() ? nullptr : registry.live.getLast();
    juce::LookAndFeel::setDefaultLookAndFeel(registry.installed);
}
} // namespace

TessalinePluginV2::TessalinePluginV2(EngineFactory factory)
    : juce::AudioProcessor(BusesProperties()
                               .withInput("Main", juce::AudioChannelSet::stereo(), true)
                               .withOutput("Main", juce::AudioChannelSet::stereo(), true)),
      engineFactory(std::move(factory)),
      params(*this)
{
    vntfInitVectorOps(-1);
    lookAndFeel.productInfo = vantor::ProductInfo(pluginName, pluginVersion, productPageLink,
                                                  localManualFile.getFullPathName(), manualDownloadLink);
    registerLookAndFeel(lookAndFeel);
    // Hosts ask for the latency before they prepare: report it from the start.
    setLatencySamples(initialLatencySamples);
    if (juce::MessageManager::existsAndIsCurrentThread())
        onMessageThread = true;
    if (juce::MessageManager::getInstanceWithoutCreating() != nullptr)
        startTimerHz(30);
    postChangeMessage();
}

TessalinePluginV2::~TessalinePluginV2()
{
    stopTimer();
    suspendProcessing(true);
    pitcher = nullptr;
    preparedPitcher.reset();
    releaseRings();
    {
        const juce::ScopedLock lock(editorStateLock);
        keptEditorState.reset();
    }
    // Other instances and components must not be left drawing with a destroyed default.
    withdrawFromDefault(lookAndFeel);
}

const juce::String TessalinePluginV2::getName() const
{
    return pluginName;
}

// --- lifecycle -------------------------------------------------------------------------

void TessalinePluginV2::prepareToPlay(double sampleRate, int maximumExpectedSamplesPerBlock)
{
    {
        const juce::ScopedLock resources(resourceLock);
        // No block may run while the pitcher and the rings are rebuilt.
        suspendProcessing(true);
        const int maxBlock = std::max(maximumExpectedSamplesPerBlock, 1);
        setRateAndBufferSizeDetails(sampleRate, maxBlock);
        const int channels = getTotalNumOutputChannels();
        // A rate that is not a usable number makes no engine (the output is the dry signal) and
        // sizes the rings as at the default rate; it never reaches integer arithmetic.
        const bool usable = ProcessorSharedValues::isUsableSampleRate(sampleRate);
        const int rate = usable ? juce::roundToInt(sampleRate) : 0;
        const double ringRate = usable ? sampleRate : ProcessorSharedValues::defaultSampleRate;
        shared.sampleRate.store(ringRate, std::memory_order_relaxed);
        shared.sampleRateSet.store(true, std::memory_order_relaxed);

        const bool keep = fitsPrepared(rate, ringRate, channels, maxBlock);
        if (!keep)
            releaseRings();
        preparePitcher(rate, channels, keep);
        sampleRateState.store(rate < CTessalineRTPitcher_V2::minimumSampleRate ? 1 : 0, std::memory_order_relaxed);
        // An open editor shows or hides its notice at the next change message.
        postChangeMessage();
        if (keep)
            resetRings(channels);
        else
            prepareRings(ringRate, channels, maxBlock);
        if (ringsReady && !keep)
            prepared = { rate, ringRate, channels, maxBlock };
        releasePending.store(false, std::memory_order_relaxed);
        params.feedbackDelay->updateTempo();
        resetGains();
        suspendProcessing(false);
    }
    // Every prepare reports its own rate's latency. Last, with everything in place and no
    // lock held: the host may answer at once, from inside this call, with a release and a
    // prepare of its own (Ardour re-activates on a latency change), which then finds a
    // preparation that fits and keeps it.
    const int latency = shared.latencySamples.load(std::memory_order_relaxed);
    if (latency != getLatencySamples())
        setLatencySamples(latency);
}

bool TessalinePluginV2::fitsPrepared(int rate, double ringRate, int channels, int maxBlock) const noexcept
{
    if (prepared.channels <= 0 || rate != prepared.rate || ringRate != prepared.ringRate || channels <= 0
        || channels > prepared.channels || maxBlock > prepared.maxBlock)
        return false;
    return preparedPitcher != nullptr && preparedPitcher->hasEngine() && channels <= preparedPitcher->getNumChannels();
}

void TessalinePluginV2::preparePitcher(int rate, int channels, bool keep)
{
    if (keep)
    {
        pitcher = preparedPitcher.get();
        pitcher->reset();
        // The channels it was built for beyond these take no work and give no output.
        pitcher->setActiveChannels(channels);
    }
    else
        buildPitcher(rate, channels);

    params.pitch->setValue(params.pitch->getValue());
    params.timbre->setValue(params.timbre->getValue());
    params.voicing->setValue(params.voicing->getValue());
    // The voicing parameter truncates its order; the same order is requested here.
    shared.pitcher.setFactors(params.pitch->getProcessingValue(), params.timbre->getProcessingValue());
    shared.pitcher.setEnvelopeOrder(int(params.voicing->getProcessingValue()));

    // The engine's latency, or where no engine runs the dry path's (what a fresh instance
    // reports), never one left from an earlier rate.
    const int latency = pitcher->hasEngine() ? pitcher->getLatency() : initialLatencySamples;
    shared.latencySamples.store(latency, std::memory_order_relaxed);
}

void TessalinePluginV2::buildPitcher(int rate, int channels)
{
    pitcher = nullptr;
    preparedPitcher.reset();
    preparedPitcher = std::make_unique<CTessalineRTPitcher_V2>(&shared.pitcher, engineFactory);
    pitcher = preparedPitcher.get();
    if (rate >= CTessalineRTPitcher_V2::minimumSampleRate && channels > 0)
        pitcher->init(rate, channels);
}

void TessalinePluginV2::prepareRings(double sampleRate, int channels, int maxBlock)
{
    const int latency = shared.latencySamples.load(std::memory_order_relaxed);
    try
    {
        dryDelayRings.prepare(channels, latency, maxBlock);
        feedbackRings.prepare(channels, std::max(int(2.0 * sampleRate), 1), latency,
                              params.feedbackDelay->getProcessingValue());
        chunkPointers.assign(size_t(channels), nullptr);
        dryScratch.assign(size_t(maxBlock), 0.0f);
        silence.assign(size_t(maxBlock), 0.0f);
        preparedChannels = channels;
        preparedMaxBlock = maxBlock;
        ringsReady = channels > 0;
        ringsRun = false;
    }
    catch (const std::bad_alloc&)
    {
        // Without rings every block is silent.
        releaseRings();
    }
}

void TessalinePluginV2::resetRings(int channels) noexcept
{
    clearRings();
    // Blocks set only the channels in use: after a narrowing, those beyond would keep pointers
    // into an earlier block's host buffers.
    std::fill(chunkPointers.begin(), chunkPointers.end(), nullptr);
    preparedChannels = channels;
    preparedMaxBlock = prepared.maxBlock;
    ringsReady = true;
}

void TessalinePluginV2::releaseResources()
{
    const juce::ScopedLock resources(resourceLock);
    const juce::ScopedLock lock(getCallbackLock());
    pitcher = nullptr;
    ringsReady = false;
    preparedChannels = 0;
    // Without the timer (no message thread) nothing would free it later.
    if (isTimerRunning())
    {
        releasedAt.store(juce::Time::getMillisecondCounter(), std::memory_order_relaxed);
        releasePending.store(true, std::memory_order_relaxed);
    }
    else
    {
        preparedPitcher.reset();
        releaseRings();
    }
}

void TessalinePluginV2::freeReleased()
{
    // Not at the first tick: a host that activates again right away may be held up for a
    // moment between the two calls, and would then have to build everything anew.
    constexpr juce::uint32 keptMilliseconds = 1000;
    if (!releasePending.load(std::memory_order_relaxed)
        || juce::Time::getMillisecondCounter() - releasedAt.load(std::memory_order_relaxed) < keptMilliseconds)
        return;
    // A prepare or a release under way: the next tick.
    const juce::ScopedTryLock resources(resourceLock);
    if (!resources.isLocked() || !releasePending.exchange(false, std::memory_order_relaxed))
        return;
    const juce::ScopedLock lock(getCallbackLock());
    preparedPitcher.reset();
    releaseRings();
}

void TessalinePluginV2::reset()
{
    const juce::ScopedLock lock(getCallbackLock());
    if (pitcher != nullptr)
        pitcher->reset();
    if (ringsReady)
        clearRings();
    resetGains();
}

void TessalinePluginV2::clearRings() noexcept
{
    // Rings no block has run on since they were cleared are as clearing leaves them.
    if (!ringsRun)
        return;
    dryDelayRings.reset();
    feedbackRings.reset();
    ringsRun = false;
}

void TessalinePluginV2::resetGains() noexcept
{
    // A block after a prepare or a reset starts at the gains it is asked for.
    lastFeedbackAmount = juce::jlimit(0.0f, 1.0f, finiteOrZero(shared.feedbackMix.load(std::memory_order_relaxed)));
    const float w = juce::jlimit(0.0f, 1.0f, finiteOrZero(shared.dryWet.load(std::memory_order_relaxed)));
    lastWetGain = std::sqrt(w);
    lastDryGain = std::sqrt(1.0f - w);
}

void TessalinePluginV2::releaseRings() noexcept
{
    ringsReady = false;
    preparedChannels = 0;
    preparedMaxBlock = 0;
    prepared = {};
    dryDelayRings.release();
    feedbackRings.release();
}

juce::AudioProcessorEditor* TessalinePluginV2::createEditor()
{
    // Before the editor's components resolve their fonts.
    installAsDefault(lookAndFeel);
    auto* editor = new TessalinePluginEditorV2(*this);
    // Each editor draws with this instance's look-and-feel, whatever the process default is.
    editor->setLookAndFeel(&lookAndFeel);
    return editor;
}

// --- change messages and shared values -------------------------------------------------

bool TessalinePluginV2::isApplyingHostState() const noexcept
{
    return applyingHostState;
}

void TessalinePluginV2::applyHostState(ProcessorStateValues& values)
{
    const juce::ScopedValueSetter<bool> applying(applyingHostState, true);
    applyState(values);
}

bool TessalinePluginV2::isMessageThread() const noexcept
{
    // The framework's own message-thread query locks, so the thread is recognised by the mark
    // the timer leaves on it.
    return onMessageThread;
}

void TessalinePluginV2::postChangeMessage()
{
    // Only the message thread sends: hosts run automation on their audio thread outside
    // blocks too, and any other thread must not lock or allocate for a message either.
    if (isMessageThread())
        sendChangeMessage();
    else
        changePending.store(true, std::memory_order_relaxed);
}

void TessalinePluginV2::timerCallback()
{
    onMessageThread = true;
    freeReleased();
    params.feedbackDelay->dispatchPendingChangeMessage();
    for (auto* p : getParameters())
        if (auto* t = dynamic_cast<TessalineParameters*>(p))
            t->dispatchPendingListenerMessage();
    if (changePending.exchange(false, std::memory_order_relaxed))
        sendChangeMessage();
}

void TessalinePluginV2::setFeedbackReadPositions(float delaySamples) noexcept
{
    feedbackRings.requestDelay(delaySamples);
}

void TessalinePluginV2::updateFeedbackReadPositions() noexcept
{
    setFeedbackReadPositions(params.feedbackDelay->getProcessingValue());
}

TessalineParameters* TessalinePluginV2::findParameterByIndex(int definitionIndex)
{
    return TessalinePitchV2::findParameterByIndex(*this, definitionIndex);
}

void TessalinePluginV2::keepEditorState(const juce::XmlElement& editorState)
{
    const juce::ScopedLock lock(editorStateLock);
    if (keptEditorState != nullptr)
        *keptEditorState = editorState;
    else
        keptEditorState = std::make_unique<juce::XmlElement>(editorState);
}

std::unique_ptr<juce::XmlElement> TessalinePluginV2::getKeptEditorState() const
{
    const juce::ScopedLock lock(editorStateLock);
    return keptEditorState != nullptr ? std::make_unique<juce::XmlElement>(*keptEditorState) : nullptr;
}

int TessalinePluginV2::getLatencyMilliseconds()
{
    return roundToNearest(double(getLatencySamplesState()) * 1000.0 / getCurrentSampleRate());
}

// --- blocks ----------------------------------------------------------------------------

void TessalinePluginV2::processBlockBypassed(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    struct Restore
    {
        bool& flag;
        bool previous;
        ~Restore() { flag = previous; }
    } restore{ bypassActive, bypassActive };
    bypassActive = true;
    processBlock(buffer, midi);
}

void TessalinePluginV2::processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    const juce::ScopedNoDenormals noDenormals;
    if (isSuspended())
    {
        clearSurplusChannels(buffer);
        return;
    }
    readTempo();
    handleMidi(midi);

    const int n = buffer.getNumSamples();
    const int channels = preparedChannels;
    if (!ringsReady || buffer.getNumChannels() < channels)
    {
        buffer.clear();
        return;
    }
    float peak = 0.0f;
    auto* const* data = buffer.getArrayOfWritePointers();
    // Blocks longer than the host announced run in pieces the rings were sized for.
    for (int offset = 0; offset < n; offset += preparedMaxBlock)
    {
        const int part = std::min(preparedMaxBlock, n - offset);
        for (int c = 0; c < channels; ++c)
            chunkPointers[size_t(c)] = data[c] + offset;
        processChunk(channels, part, peak);
    }
    if (!bypassActive)
        shared.peakLevel.store(peak, std::memory_order_relaxed);
    clearSurplusChannels(buffer);
}

void TessalinePluginV2::readTempo() noexcept
{
    auto* playHead = getPlayHead();
    if (playHead == nullptr)
        return;
    const auto position = playHead->getPosition();
    if (!position.hasValue() || !position->getIsPlaying())
        return;
    const auto bpm = position->getBpm();
    if (!bpm.hasValue())
        return;
    // Limited before it is narrowed to float, so the stored tempo is one a chunk reads back.
    const auto tempo = ProcessorSharedValues::usableBpm(*bpm);
    if (!tempo.has_value())
        return;
    if (*tempo != shared.bpm.load(std::memory_order_relaxed))
    {
        shared.bpm.store(*tempo, std::memory_order_relaxed);
        params.feedbackDelay->updateTempo();
    }
}

void TessalinePluginV2::handleMidi(const juce::MidiBuffer& midi) noexcept
{
    // All events of a block act at once, in buffer order.
    for (const auto metadata : midi)
    {
        auto& pitch = *params.pitch;
        const auto v = midiPitch.handle(metadata.data, metadata.numBytes, pitch.getValue(), pitch.getProcessingValue());
        if (!v.has_value())
            continue;
        pitch.setValue(*v);
        // The host learns the value the parameter holds, which may be limited (from the
        // message thread: telling listeners locks).
        pitch.tellListeners();
    }
}

void TessalinePluginV2::processChunk(int channels, int n, float& peak) noexcept
{
    ringsRun = true;
    feedInput(channels, n);
    const bool processed = pitcher != nullptr && pitcher->hasEngine();
    if (processed)
        pitcher->process(chunkPointers.data(), n, chunkPointers.data());
    if (bypassActive || !processed)
        outputDry(channels, n);
    else
        peak = std::max(peak, mixOutput(channels, n));
}

void TessalinePluginV2::feedInput(int channels, int n) noexcept
{
    const float amount = juce::jlimit(0.0f, 1.0f, finiteOrZero(shared.feedbackMix.load(std::memory_order_relaxed)));
    feedbackRings.beginBlock(n);
    for (int c = 0; c < channels; ++c)
    {
        float* x = chunkPointers[size_t(c)];
        // A non-finite input sample would poison the engine's state for good.
        for (int j = 0; j < n; ++j)
            x[j] = finiteOrZero(x[j]);
        dryDelayRings.write(c, x, n);
        if (c < feedbackRings.getNumChannels())
            feedbackRings.addTo(c, x, n, lastFeedbackAmount, amount);
    }
    lastFeedbackAmount = amount;
}

void TessalinePluginV2::outputDry(int channels, int n) noexcept
{
    for (int c = 0; c < channels; ++c)
    {
        dryDelayRings.read(c, chunkPointers[size_t(c)], n);
        // Silence keeps the loop's positions, so its delay is the same after a bypass.
        if (c < feedbackRings.getNumChannels())
            feedbackRings.write(c, silence.data(), n, feedbackClampLow, feedbackClampHigh);
    }
}

float TessalinePluginV2::mixOutput(int channels, int n) noexcept
{
    const float w = juce::jlimit(0.0f, 1.0f, finiteOrZero(shared.dryWet.load(std::memory_order_relaxed)));
    const float wetGain = std::sqrt(w);
    const float dryGain = std::sqrt(1.0f - w);
    const float wetStep = (wetGain - lastWetGain) / float(n);
    const float dryStep = (dryGain - lastDryGain) / float(n);
    float peak = 0.0f;
    for (int c = 0; c < channels; ++c)
    {
        float* y = chunkPointers[size_t(c)];
        for (int j = 0; j < n; ++j)
            if (!std::isfinite(y[j]) || std::abs(y[j]) < 1e-20f)
                y[j] = 0.0f;
        if (c < feedbackRings.getNumChannels())
            feedbackRings.write(c, y, n, feedbackClampLow, feedbackClampHigh);
        dryDelayRings.read(c, dryScratch.data(), n);
        for (int j = 0; j < n; ++j)
        {
            const float wet = j + 1 < n ? lastWetGain + wetStep * float(j + 1) : wetGain;
            const float dry = j + 1 < n ? lastDryGain + dryStep * float(j + 1) : dryGain;
            const float out = finiteOrZero(wet * y[j] + dry * dryScratch[size_t(j)]);
            y[j] = out;
            peak = std::max(peak, std::abs(out));
        }
    }
    lastWetGain = wetGain;
    lastDryGain = dryGain;
    return peak;
}

void TessalinePluginV2::clearSurplusChannels(juce::AudioBuffer<float>& buffer) noexcept
{
    if (buffer.hasBeenCleared())
        return;
    const int last = std::min(getTotalNumOutputChannels(), buffer.getNumChannels());
    for (int c = getTotalNumInputChannels(); c < last; ++c)
        buffer.clear(c, 0, buffer.getNumSamples());
}

} // namespace TessalinePitchV2
