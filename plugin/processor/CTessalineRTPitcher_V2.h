#pragma once
// The processor's block adapter around one pitch-shifting engine. The host chooses its block
// lengths, the engine its cycle lengths: the pitcher queues the input in per-channel rings,
// runs the engine's cycles and returns each block's output from per-channel output rings.
//
// Load: an engine cycle is a chain of steps, and the pitcher spreads each cycle's steps (and
// those of the stream's start) over the blocks before its output is due, in proportion to
// the frames each block takes, instead of running a whole cycle inside the block that needs
// it. A cycle begins about one cycle's output ahead of its deadline; a block that would
// otherwise run short finishes what it needs at once. The output does not depend on this:
// the engine sees the same calls in the same order as when each cycle runs whole.
//
// Latency: getLatency() = the engine's latency + twice its initial frame need. The output is
// silent for that many frames, then it is the input delayed by exactly that much; a fixed
// extra delay (the second half of that sum) keeps the output rings from running dry while a
// cycle is spread, so the output does not depend on how the host cuts its blocks.
//
// Settings: the pitch and formant factors, envelope order and freeze flag come from a
// PitcherRequests (the processor's, shared, or the pitcher's own), read once at the start of
// each block. They reach the engine between cycles, never inside one: before the next cycle
// begins after the block start that read them, and only once the engine's output has passed
// its latency; the engine's first cycle always runs unshifted. A factor the engine refuses
// stays pending and is offered again before every later cycle.
//
// Threads: init and destruction on a host thread; process and reset on the audio thread (no
// allocation, no locks, any block length: long blocks run as sub-blocks); the setters on any
// thread.

#include <atomic>
#include <cstdint>
#include <functional>

#include "engine/CTessalineProV3DirectIf.h"
#include "processor/PitcherRequests.h"

class CRingBuffer;

namespace TessalinePitchV2
{

// How the pitcher makes and releases its engine; tests inject their own engines or modes.
struct EngineFactory
{
    std::function<int(CTessalineProV3DirectIf** out, int channels, float sampleRate, int mode, float minFactor)> create =
        &CTessalineProV3DirectIf::CreateInstance;
    std::function<int(CTessalineProV3DirectIf* engine)> destroy = &CTessalineProV3DirectIf::DestroyInstance;
    int mode = kVntEngineHybrid;
};

class CTessalineRTPitcher_V2
{
public:
    static constexpr int maxChannels = kVntMaxChannels; // the engine's
    static constexpr int minimumSampleRate = 11025;
    static constexpr float minimumFactor = 0.1f;

    // Results of init.
    static constexpr int kReady = 0;
    static constexpr int kSampleRateTooLow = 1;
    static constexpr int kNoChannels = 2;
    static constexpr int kNoEngine = 3;

    // requests: the processor's shared requests, or null for the pitcher's own. Makes no
    // engine and allocates nothing yet.
    explicit CTessalineRTPitcher_V2(PitcherRequests* requests = nullptr, EngineFactory factory = {});
    virtual ~CTessalineRTPitcher_V2();

    CTessalineRTPitcher_V2(const CTessalineRTPitcher_V2&) = delete;
    CTessalineRTPitcher_V2& operator=(const CTessalineRTPitcher_V2&) = delete;

    // Host thread; allocates. Creates the engine, the rings and the scratch arrays. Returns
    // kReady, kSampleRateTooLow (below 11025 Hz), kNoChannels (none) or kNoEngine (the engine
    // or its memory could not be made); after a failure there is no engine and process only
    // writes silence.
    int init(int sampleRate, int channels);

    // Forgets all audio and settings handed to the engine: the next block starts as the first
    // block of a new pitcher does. Allocates nothing; not while process runs.
    void reset() noexcept;

    // Host thread, not while process runs; allocates nothing. The blocks from now on run the
    // first `channels` of the channels init made (clamped to 1 .. those) on an engine that
    // runs only those: a pitcher made for that many channels gives the same output at the
    // same cost. A change starts the stream again, as reset does. Init runs every channel;
    // without an engine nothing changes.
    void setActiveChannels(int channels) noexcept;

    // Audio thread. in and out hold one array per active channel and may be the same arrays.
    // Null in or out: kVntInvalidArgument and nothing done; numFrames below 0: nothing done.
    // Else 0.
    int process(float** in, int numFrames, float** out) noexcept;

    // Frames from input to output.
    int getLatency() const noexcept { return engineLatency + bufferSize; }

    // Any thread: store the request; the engine takes it at the start of a later block.
    void setPitchFactor(float factor) noexcept { requests->setPitchFactor(factor); }
    void setFormantFactor(float factor) noexcept { requests->setFormantFactor(factor); }
    void setVoicing(int order) noexcept { requests->setEnvelopeOrder(order); }
    void setFreeze(bool on) noexcept { requests->setFreeze(on); }

    bool hasEngine() const noexcept { return engine != nullptr; }
    int getNumChannels() const noexcept { return numChannels; }
    int getActiveChannels() const noexcept { return activeChannels; }
    int getBufferSize() const noexcept { return bufferSize; }
    int getEngineLatency() const noexcept { return engineLatency; }
    std::int64_t getFramesProduced() const noexcept { return framesProduced; }
    float getAppliedPitchFactor() const noexcept { return appliedPitchFactor; }
    float getAppliedFormantFactor() const noexcept { return appliedFormantFactor; }
    int getAppliedOrder() const noexcept { return appliedOrder; }
    bool getAppliedFreeze() const noexcept { return appliedFreeze; }
    // Any thread: engine cycles whose output was larger than the engine's own limit (and so
    // was dropped). Always 0 with an engine that keeps its limits.
    int getOversizedCycles() const noexcept { return oversizedCycles.load(std::memory_order_relaxed); }

private:
    // The engine work under way: the stream's start or one cycle, run a step at a time.
    struct Job
    {
        enum Kind
        {
            none,
            start,
            cycle
        };
        Kind kind = none;
        int steps = 0;  // steps the job takes
        int done = 0;   // steps run so far
        int input = 0;  // frames the cycle took
        int runway = 1; // output frames (of those queued ahead) the steps are spread over
    };

    void resetAppliedSettings() noexcept;
    int allocateChannels();
    void warmUp() noexcept;
    void release() noexcept;

    void handOverSettings() noexcept;
    void processChunk(float** in, float** out, int offset, int n) noexcept;
    void queueInput(float** in, int offset, int n) noexcept;
    void writeStartUpSilence(int n) noexcept;
    void beginStart(int heldBefore, int n) noexcept;
    bool beginCycle() noexcept;
    bool behindSchedule(int n) const noexcept;
    // Runs the next step of the work; false when there is none, or the cycle it ended
    // neither took nor gave frames (no more work in this sub-block).
    bool advance() noexcept;
    bool finishJob() noexcept;
    void deliverOutput(float** out, int offset, int n) noexcept;

    PitcherRequests ownRequests;
    PitcherRequests* requests;
    EngineFactory factory;

    float sampleRate = 0.0f;
    float appliedPitchFactor = 1.0f;
    float appliedFormantFactor = 1.0f;
    int numChannels = 0;    // made for: the rings, the scratch arrays, the engine
    int activeChannels = 0; // run: every loop over channels
    std::int64_t framesProduced = 0;
    int bufferSize = 0;
    int engineLatency = 0;
    int appliedOrder = PitcherRequests::defaultEnvelopeOrder;
    int scratchSize = 0;
    // Host blocks longer than this run as several sub-blocks, so the rings never overflow.
    int maxChunk = 0;
    bool started = false;
    // Whether the engine, the rings or the settings have changed since the last reset.
    bool processedSinceReset = false;
    bool appliedFreeze = false;
    bool appliedKeepAnalysing = true;
    std::atomic<int> oversizedCycles{ 0 };

    Job job;
    // Output frames of the last job, the runway of the next cycle.
    int lastOutput = 0;
    PitcherRequests::Snapshot requested{};

    float* scratch[maxChannels] = {};
    CTessalineProV3DirectIf* engine = nullptr;
    CRingBuffer* inputRings[maxChannels] = {};
    CRingBuffer* outputRings[maxChannels] = {};
};

} // namespace TessalinePitchV2
