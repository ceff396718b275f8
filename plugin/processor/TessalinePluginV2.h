#pragma once
// The plug-in's audio processor: one per plug-in instance, created and deleted by the
// framework's format wrapper. It owns the ten parameters (through the framework's list), the
// real-time pitcher, the dry delay and feedback rings and the kept editor state.
//
// Audio: the input layout equals the output layout; every channel of the main bus is
// processed (up to 36, the largest layout offered). Latency: the pitcher's (engine latency
// plus twice its initial frame need), 7170 samples until a prepare that makes an engine
// (also the value at 44.1 and 48 kHz); reported to the host from construction on. Tail 0.
//
// Threads: construction, prepare, release, state and destruction on host threads; blocks
// on the audio thread under the framework's callback lock (which the bundle's VST3 wrapper
// only tries: a block that finds it held is silence), without allocation, locks or
// logging of their own; parameters from any thread through relaxed atomics. Change messages
// raised off the message thread are sent later by the timer on the message thread (sending
// locks and calls into the system). The host hears only the plug-in's own changes, never its
// own values back: as edits on its UI thread, or with the audio through the VST3 wrapper's
// link (see TessalineParameters).
//
// Gains: the dry/wet and feedback gains move from their previous value to the new one across
// a block, and a new feedback delay cross-fades its read position over a block, so a change
// never steps the output.

#include <atomic>
#include <memory>
#include <vector>

#include <juce_audio_processors/juce_audio_processors.h>

#include "editor/TessalineLookAndFeel.h"
#include "processor/CTessalineRTPitcher_V2.h"
#include "processor/DryDelayRings.h"
#include "processor/FeedbackDelayRings.h"
#include "processor/MidiPitchControl.h"
#include "processor/ParameterHost.h"
#include "processor/TessalineParameterSet.h"

namespace TessalinePitchV2
{

struct ProcessorStateValues;

class TessalinePluginV2 : public juce::AudioProcessor,
                          public juce::ChangeBroadcaster,
                          public juce::VST3ClientExtensions,
                          public ParameterHost,
                          private juce::Timer
{
public:
    static constexpr int initialLatencySamples = ProcessorSharedValues::defaultLatencySamples;
    static constexpr int maxDelayMilliseconds = 2000;

    // factory: how the pitcher makes its engine (the hybrid core unless a test asks for
    // another).
    explicit TessalinePluginV2(EngineFactory factory = {});
    ~TessalinePluginV2() override;

    // --- lifecycle
    const juce::String getName() const override;
    // Host thread. Keeps the pitcher and the rings (reset, without allocating) when they were
    // built for this rate and at least these channels and this block length; the pitcher
    // then runs only the channels of this layout, as one built for them would. The latency
    // goes to the host last, once everything is in place and no lock is held: a host may
    // answer it at once with a release and a prepare of its own.
    void prepareToPlay(double sampleRate, int maximumExpectedSamplesPerBlock) override;
    // Host thread: no pitcher and silent blocks from now on; the memory goes back on the
    // message thread a second later, unless a prepare that fits it comes first.
    void releaseResources() override;
    // Host thread (stop, locate): forgets all audio, as a fresh instance would start, without
    // allocating; the latency stays.
    void reset() override;
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }

    // --- blocks (audio thread)
    void processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    void processBlockBypassed(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;
    using juce::AudioProcessor::processBlockBypassed;

    // --- host interface
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram(int) override {}
    const juce::String getProgramName(int) override { return "Default"; }
    void changeProgramName(int, const juce::String&) override {}
    JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE("-Wdeprecated-declarations")
    const juce::String getInputChannelName(int channelIndex) const override;
    const juce::String getOutputChannelName(int channelIndex) const override;
    bool isInputChannelStereoPair(int) const override { return true; }
    bool isOutputChannelStereoPair(int) const override { return true; }
    JUCE_END_IGNORE_WARNINGS_GCC_LIKE
    bool isBusesLayoutSupported(const BusesLayout& layouts) const override;
    juce::int32 getAAXPluginIDForMainBusConfig(const juce::AudioChannelSet& mainInputLayout,
                                               const juce::AudioChannelSet& mainOutputLayout,
                                               bool idForAudioSuite) const override;
    void getStateInformation(juce::MemoryBlock& destination) override;
    void setStateInformation(const void* data, int sizeInBytes) override;

    // --- what the editor and the parameters read
    // The first parameter with this definition index (0 to 9), or null.
    TessalineParameters* findParameterByIndex(int definitionIndex);
    // Copies the editor's state for the next editor (message thread).
    void keepEditorState(const juce::XmlElement& editorState);
    // A copy of the kept editor state, or null (message thread).
    std::unique_ptr<juce::XmlElement> getKeptEditorState() const;

    float getPeakLevel() const noexcept { return shared.peakLevel.load(std::memory_order_relaxed); }
    float getBpm() const noexcept { return shared.bpm.load(std::memory_order_relaxed); }
    int getLatencySamplesState() const noexcept { return shared.latencySamples.load(std::memory_order_relaxed); }
    int getLatencyMilliseconds();
    int getMaxDelayMilliseconds() const noexcept { return maxDelayMilliseconds; }
    int getFeedbackRingSize() noexcept { return int(2.0 * getCurrentSampleRate()); }
    // 1 after a prepare below 11025 Hz (the editor then shows its notice), else 0.
    int getSampleRateState() const noexcept { return sampleRateState.load(std::memory_order_relaxed); }
    bool isBypassActive() const noexcept { return bypassActive; }
    const TessalineParameterSet& getParameterSet() const noexcept { return params; }
    // The pitcher blocks run on, or null (none prepared, or released).
    const CTessalineRTPitcher_V2* getPitcher() const noexcept { return pitcher; }
    TessalineLookAndFeel& getLookAndFeel() noexcept { return lookAndFeel; }

    void setDryWet(float w) noexcept { shared.dryWet.store(w, std::memory_order_relaxed); }
    void setFeedbackMix(float f) noexcept { shared.feedbackMix.store(f, std::memory_order_relaxed); }

    // --- ParameterHost
    juce::AudioProcessor& getAudioProcessor() noexcept override { return *this; }
    void postChangeMessage() override;
    bool isMessageThread() const noexcept override;
    ProcessorSharedValues& getSharedValues() noexcept override { return shared; }
    void setFeedbackReadPositions(float delaySamples) noexcept override;
    void updateFeedbackReadPositions() noexcept;
    juce::VST3ClientExtensions::HostParameterLink* getHostLink() const noexcept override
    {
        return hostLink.load(std::memory_order_acquire);
    }
    bool isApplyingHostState() const noexcept override;

    // --- VST3ClientExtensions
    // The wrapper's host thread, when it wraps this processor and before it lets it go.
    void setHostParameterLink(HostParameterLink* link) override { hostLink.store(link, std::memory_order_release); }

private:
    void timerCallback() override;

    // Block stages (audio thread).
    void readTempo() noexcept;
    void handleMidi(const juce::MidiBuffer& midi) noexcept;
    void processChunk(int numChannels, int n, float& peak) noexcept;
    void feedInput(int numChannels, int n) noexcept;
    void outputDry(int numChannels, int n) noexcept;
    float mixOutput(int numChannels, int n) noexcept;
    void clearSurplusChannels(juce::AudioBuffer<float>& buffer) noexcept;
    void resetGains() noexcept;

    // Preparation stages (host thread).
    bool fitsPrepared(int rate, double ringRate, int channels, int maxBlock) const noexcept;
    void preparePitcher(int rate, int channels, bool keep);
    void buildPitcher(int rate, int channels);
    void prepareRings(double sampleRate, int channels, int maxBlock);
    void resetRings(int channels) noexcept;
    void clearRings() noexcept;
    void releaseRings() noexcept;
    void freeReleased();

    // State stages.
    std::unique_ptr<juce::XmlElement> writeStateXml();
    // Applies a settings element as a whole, or nothing of it when its values are malformed.
    void readStateXml(const juce::XmlElement& element);
    // The state's values are the host's: nothing of them is told back to it.
    void applyHostState(ProcessorStateValues& values);
    void applyState(ProcessorStateValues& values);
    void applyFeedbackDelay(int v);
    void handOverEditorState(std::unique_ptr<juce::XmlElement> editorState);

    ProcessorSharedValues shared;
    EngineFactory engineFactory;
    const float feedbackClampLow = -1.0f;
    const float feedbackClampHigh = 1.0f;
    // The pitcher blocks run on: the one below, or null. Changed only while no block runs
    // (suspended, or under the callback lock).
    CTessalineRTPitcher_V2* pitcher = nullptr;
    // The pitcher of the last preparation that built, for its channels; a later layout with
    // fewer (Ardour narrows a mono track's buses before its first block, from its processing
    // thread) runs on it with only those active. Guarded by resourceLock.
    std::unique_ptr<CTessalineRTPitcher_V2> preparedPitcher;
    // Built before the parameters; the process default while this is the newest live
    // instance (see the destructor for the hand-over).
    TessalineLookAndFeel lookAndFeel;
    TessalineParameterSet params;

    MidiPitchControl midiPitch;
    std::atomic<int> sampleRateState{ 0 };
    bool bypassActive = false;
    bool ringsReady = false;
    // Whether a block has run on the rings since they were made or cleared.
    bool ringsRun = false;
    DryDelayRings dryDelayRings;
    FeedbackDelayRings feedbackRings;
    // Per channel the pitcher and the rings were built for: the block's channel pointers at a
    // sub-block's offset (those in use; null beyond them).
    std::vector<float*> chunkPointers;
    std::vector<float> dryScratch;
    std::vector<float> silence;
    // The channels in use, and the longest sub-block.
    int preparedChannels = 0;
    int preparedMaxBlock = 0;

    // What the pitcher and the rings were built for. A prepare that needs no more (the same
    // rate, no more channels, no longer blocks) resets them instead of building new ones:
    // hosts re-activate on their processing thread (Ardour, to give a track its arrangement),
    // where building would take tens of milliseconds and touch megabytes for the first time.
    struct PreparedShape
    {
        int rate = 0;
        double ringRate = 0.0;
        int channels = 0;
        int maxBlock = 0;
    };
    PreparedShape prepared;
    // After a release the pitcher and the rings stay until a prepare that fits takes them
    // back, or the timer frees them on the message thread a second after the release.
    std::atomic<bool> releasePending{ false };
    std::atomic<juce::uint32> releasedAt{ 0 };
    juce::CriticalSection resourceLock;
    // The gains the previous block ended with (audio thread).
    float lastFeedbackAmount = 0.0f;
    float lastWetGain = 1.0f;
    float lastDryGain = 0.0f;

    juce::CriticalSection editorStateLock;
    std::unique_ptr<juce::XmlElement> keptEditorState;
    std::atomic<bool> changePending{ false };
    std::atomic<juce::VST3ClientExtensions::HostParameterLink*> hostLink{ nullptr };

    JUCE_DECLARE_WEAK_REFERENCEABLE(TessalinePluginV2)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(TessalinePluginV2)
};

} // namespace TessalinePitchV2
