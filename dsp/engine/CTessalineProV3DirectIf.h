#pragma once
// The pitch-shifting engine as its users see it.
//
// An engine is made by CreateInstance for 1..48 channels of non-interleaved float audio at
// 8000..384000 Hz and released by DestroyInstance. It works in cycles: each cycle takes a
// fixed input block, runs a number of steps (so a host can spread the load over calls) and
// yields the cycle's output, whose length follows the current factors.
//
// Streaming protocol, all on one thread (typically the audio thread):
//   1. GetInitialFramesNeeded() frames -> ProcessFirst(in, n, out): the first output.
//   2. Per cycle: n = GetFramesNeeded(); k = GetNumOfProcessSteps(); SetInput(in, n);
//      k x ProcessStep(); GetOutput(out) returns the frames written.
//   3. At the end: FlushBuffer(out) until it returns -1 (it always gets there).
// Step 1 can be cut into steps as well: BeginFirst(in, n), up to its count of
// ProcessFirstStep() calls, then EndFirst(out): the same output as ProcessFirst.
// The output is the input delayed by GetLatency() frames at pitch 1.
//
// Output blocks: one cycle yields about its input frames x stretch, at most twice that while
// a position error is worked off; GetNumOfOutputFrames() gives the exact count after the last
// step and before GetOutput. `in` and `out` may be the same arrays: the input is copied in.
//
// Result codes are those of vntResult.h; SetStretchPitchFactor returns kVntFactorNotApplied
// (2) when a factor cannot be taken at that moment (the caller offers it again later).
//
// Positions and frame counts that grow with the stream are 64-bit (a host streams for days).
//
// Thread-safety: one thread at a time, no locks. Only CreateInstance and DestroyInstance
// allocate or free; every other call is real-time safe.

#include <cstdint>

// The most channels an engine takes: its fixed per-channel arrays are sized by it.
inline constexpr int kVntMaxChannels = 48;

// Returned by the stretch and pitch setters when the factor was not taken this time.
inline constexpr int kVntFactorNotApplied = 2;

enum vntEngineMode_t : int
{
    kVntEngineHybrid = 0,       // phase vocoder plus pitch-synchronous upper band
    kVntEnginePhaseVocoder = 1, // phase vocoder only
    kVntEngineMobile = 2,       // light-weight core
};

class CTessalineProV3DirectIf
{
public:
    // Creates an engine. Checks, in order: sample rate (kVntSampleRateOutOfRange, also for
    // NaN), channel count (kVntChannelsOutOfRange), minimum factor > 0 (kVntInvalidArgument);
    // those three leave *out untouched. Any later failure sets *out to null: a minimum factor
    // below one frame per analysis hop (kVntInvalidArgument), allocation or set-up failure
    // (kVntOutOfMemory). Every mode is built; an unknown mode gets the hybrid core.
    // minFactor is the smallest stretch x pitch the engine will accept; it sizes the queues.
    // Any thread; allocates.
    [[nodiscard]] static int CreateInstance(CTessalineProV3DirectIf** out, int channels,
                                            float sampleRate, int mode, float minFactor);

    // Frees an engine made by CreateInstance; null is accepted. Always returns 0.
    static int DestroyInstance(CTessalineProV3DirectIf* engine);

    virtual ~CTessalineProV3DirectIf() = default;

    // Starts the stream with GetInitialFramesNeeded() frames; returns the frames written to
    // `out` (out may be null). Returns 0 when the stream has started already.
    virtual int ProcessFirst(float** in, int numFrames, float** out) noexcept = 0;

    // ProcessFirst in steps, so that a caller can spread the start over several calls.
    // BeginFirst takes the initial frames (copied in) and returns the steps the start takes
    // (0 when the stream has started or a start is under way); each ProcessFirstStep runs one
    // and returns the steps still left (0: nothing left, or no start under way); EndFirst runs
    // whatever is left and returns what ProcessFirst would (out may be null; 0 without a
    // start under way). Between BeginFirst and EndFirst only ProcessFirstStep and Reset may
    // be called.
    virtual int BeginFirst(float** in, int numFrames) noexcept = 0;
    virtual int ProcessFirstStep() noexcept = 0;
    virtual int EndFirst(float** out) noexcept = 0;

    // Frames between input and output at the current factors.
    virtual int GetLatency() noexcept = 0;

    // Starts the stream with the dry signal and crossfades into the processed one. mode is
    // the core mode the hop scaling follows (0, 1 or 2). Returns the frames written.
    virtual int ProcessFirstPreRoll(float** in, int numFrames, float** out, int mode) noexcept = 0;

    // Runs the next step of the current cycle. Always 0.
    virtual int ProcessStep() noexcept = 0;

    // Hands in the next cycle's input (GetFramesNeeded() frames). Fewer frames than a
    // cycle needs leave the missing part silent. Always 0.
    virtual int SetInput(float** in, int numFrames) noexcept = 0;

    // Copies the last cycle's output to `out`; returns the frames written.
    virtual int GetOutput(float** out) noexcept = 0;

    virtual int GetNumOfProcessSteps() noexcept = 0;
    virtual int GetNumOfOutputFrames() noexcept = 0;

    // Frames ProcessFirst needs; 0 once the stream has started.
    virtual int GetInitialFramesNeeded() noexcept = 0;

    // Frames the next SetInput needs.
    virtual int GetFramesNeeded() noexcept = 0;

    // The most frames any cycle can need at the minimum factor. No side effects.
    virtual int GetMaxFramesNeeded() noexcept = 0;

    // Sets the factors with the pitch exact; the stretch actually used is written back.
    // Call with the pitch as a value, e.g. SetStretchPitchFactor(stretch, float(pitch), s).
    // Returns 0; kVntFactorNotApplied when stretch x pitch is below the minimum or a pre-roll
    // is running; kVntInvalidArgument for a factor that is not a positive finite number, a
    // stretch x pitch above 10^6, or a pitch so low that a cycle's output would not fit the
    // engine's buffers (below about FFT size / (minimum factor x hop x 1000)). Nothing
    // changes unless the result is 0.
    virtual int SetStretchPitchFactor(float& stretch, float pitch, bool smooth) noexcept = 0;

    // Sets the factors with the stretch exact; the pitch actually used is written back.
    // Call with the stretch as a value, e.g. SetStretchPitchFactor(1.0f, pitch, s).
    virtual int SetStretchPitchFactor(float stretch, float& pitch, bool smooth) noexcept = 0;

    // Back to the start of a stream, keeping the memory. Returns minus the latency.
    virtual int Reset() noexcept = 0;

    // Input position (frames) of the stream, corrected for the core's position offset.
    virtual int64_t GetInputPosition() noexcept = 0;

    // Drains the stream with silence; returns the frames written, -1 once drained.
    virtual int FlushBuffer(float** out) noexcept = 0;

    // Non-zero switches off the two-channel mid/side matrix. Returns 0.
    virtual int SetIndependentChannels(int independent) noexcept = 0;

    // Runs the stream on the first `channels` of the channels the engine was made for, as an
    // engine made for that many would: the same output, sample for sample, at the same work
    // per cycle. Only those channels' arrays are read and written from then on (the caller's
    // arrays need that many pointers). All channels run after creation. Returns 0, or
    // kVntChannelsOutOfRange outside 1 .. the channels made for, with nothing changed. A
    // change on a stream that has had input or steps since its creation or last Reset starts
    // it again as Reset does; before that the settings stay. No allocation.
    virtual int SetActiveChannels(int channels) noexcept = 0;

    virtual int SetFormantFactor(float factor) noexcept = 0;
    virtual int SetEnvelopeOrder(int order) noexcept = 0;

    // Freezes the current sound; keepAnalysing lets the input run on underneath.
    // Returns 0, or kVntInvalidArgument while a cascade of stages runs.
    virtual int SetFreeze(bool freeze, bool keepAnalysing) noexcept = 0;

    // Chooses the stretch that brings input position inputPos to output position outputPos
    // and sets a sync point there; the pitch actually used is written back. Returns
    // kVntNotPossibleYet before the stream started, kVntInvalidArgument for positions less
    // than half an FFT ahead, else the result of the stretch setter.
    virtual int SetStretchToPosition(int64_t inputPos, int64_t outputPos, float& pitch,
                                     bool flag) noexcept = 0;

    // Current input and output stream positions; returns the output position.
    virtual int64_t GetPositions(int64_t* inputPos, int64_t* outputPos) noexcept = 0;

    virtual bool IsSyncPositionReached() noexcept = 0;
};
