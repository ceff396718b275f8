#pragma once
// Pitch-synchronous overlap-add synthesis.
//
// Walks an input time that advances by each output period divided by the stretch factor; for
// every output period it takes the grain (the period after a mark) at the mark nearest to that
// time and overlap-adds it with a sin^3 crossfade whose rising and falling halves sum to one,
// so whole periods are repeated (stretch > 1) or skipped (stretch < 1). Optionally a grain is
// resampled by a pitch factor through a band-limited interpolator, and marks flagged as
// transients are copied through unchanged. Freezing holds the input time, so one period
// repeats. All channels use the same grains.
//
// Units: samples; stream positions are 64-bit absolute indices (as the marks), the input time
// a double. Latency: a grain needs its mark's following period of input (see
// GetNumOfInputFramesNeeded).
// Memory: all buffers are sized at creation. The input history grows (geometrically) only as a
// fallback when one call brings more frames than its free room, which keeps that call's audio
// but allocates on the caller's thread: owners size the history for their largest block, and
// GetHistoryGrowths counts the fallback. The output accumulator never grows: the output block
// is limited to half its capacity and writes beyond it are dropped.
// Not thread-safe: one thread drives it, the same that drives the mark list.

#include <cstdint>
#include <memory>

#include "psola/CPSOLASynthesisIf.h"
#include "vntBlock.h"

class CPitchMarksIf;
class CGrainInterpolator;

namespace PSOLASynthForTessalineProV3
{
class CPSOLASynthesis final : public CPSOLASynthesisIf
{
public:
    static constexpr int kHeadroom = 8192;
    static constexpr int kDefaultCapacity = 131072;
    static constexpr int kCrossfadeLength = 16384;

    // Any thread; allocates. marks: not owned. capacity: history and accumulator size (0 for
    // the default). 0; 5000003 for bad arguments; 1000001 on allocation failure (*out null).
    [[nodiscard]] static int CreateInstance(CPSOLASynthesisIf** out, CPitchMarksIf* marks,
                                            int outputBlock, int channels, int capacity);
    static int DestroyInstance(CPSOLASynthesisIf** p);

    ~CPSOLASynthesis() override;

    int64_t Start(int64_t position) noexcept override;
    void Reset() noexcept override;
    void ShiftMarkIndices(int delta) noexcept override;
    int Process(const float* const* in, int frames, float* const* out) noexcept override;
    void SetActiveChannels(int count) noexcept override;
    int SetOutputBlock(int n) noexcept override;
    int GetNumOfInputFramesNeeded() const noexcept override;
    int SetPitchFactor(float p) noexcept override;
    void SetBypassResampling(bool bypass) noexcept override { resampling = !bypass; }
    void SetStretchFactor(float s) noexcept override;
    void SetTransientMode(bool on) noexcept override { transientMode = on; }
    void SetTransientLookAhead(int samples) noexcept override { transientLookAhead = samples; }
    void SetTransientThreshold(float t) noexcept override { transientThreshold = t; }
    int GetWritePosition() const noexcept override { return state.writePosition; }
    float GetCurrentPeriod() const noexcept override;
    float GetCurrentEnergy() const noexcept override;
    float GetCurrentUncertainty() const noexcept override;
    void SetFreeze(bool freeze) noexcept override;
    double GetInputPosition() const noexcept override;
    void SetInputPosition(double position) noexcept override;
    void SetOutputBlockOnly(int n) noexcept override;
    int GetPreviousMarkIndex() const noexcept override { return state.previousMarkIndex; }
    double GetStretchLag() const noexcept override;
    double GetMarkOffsetSum() const noexcept override { return markOffsetSum; }
    int64_t GetGrainCount() const noexcept override { return grainCount; }

    // Inspection for owners and tests.
    int GetRepeatCount() const noexcept { return state.repeatCount; }
    int GetMarkIndex() const noexcept { return state.markIndex; }
    float GetPitchGain() const noexcept { return pitchGain; }
    int GetFilterStep() const noexcept;
    int GetHistoryCapacity() const noexcept { return historyCapacity; }
    // Times the history had to grow while processing (0 for an owner that sized it well).
    int GetHistoryGrowths() const noexcept { return historyGrowths; }
    int64_t GetInputTotal() const noexcept { return inputTotal; }

private:
    // What changes from grain to grain; Process and the input planner run the same steps on it.
    struct State
    {
        int writePosition = 0;
        int outputEnd = 0;
        int outputPeriod = 0;
        int grainPeriod = 0;
        int markIndex = 0;
        int previousMarkIndex = 0;
        int repeatCount = 1;
        int64_t grainPosition = 0;
        int64_t lastTransientPosition = 0;
        double inputTime = 0.0;
        bool lastWasTransient = false;
    };
    enum class GrainKind
    {
        Plain,
        Transient
    };
    struct Grain
    {
        GrainKind kind;
        int markIndex;
        int64_t position;
        int fade;     // output samples of the crossfade (plain) or lead-in (transient)
        int period;   // b: analysis distance of the grain
        int distance; // o: transient span after the mark
    };

    // One row per channel with kHeadroom frames in front of index 0. Every row pointer is null
    // until its row exists, so a set that failed half-way releases exactly what it holds.
    class Rows
    {
    public:
        Rows() = default;
        ~Rows() { Release(); }
        Rows(const Rows&) = delete;
        Rows& operator=(const Rows&) = delete;
        // Allocates; throws std::bad_alloc, keeping what it made for Release.
        void Allocate(int count, int frames);
        void Release() noexcept;
        float*& operator[](int c) noexcept { return rows[c]; }
        float* operator[](int c) const noexcept { return rows[c]; }

    private:
        float** rows = nullptr;
        int count = 0;
    };

    CPSOLASynthesis(CPitchMarksIf* marks, int outputBlock, int channels, int capacity);
    void Init();
    void ClearBuffers() noexcept;

    // Grain choice and geometry, shared by Process and GetNumOfInputFramesNeeded.
    int LoopExtra(const State& s) const noexcept;
    bool SelectGrain(State& s, Grain& g) const noexcept;
    void AdvanceState(State& s, const Grain& g) const noexcept;
    int OutputLength(int period) const noexcept;
    int TransientDistance(int markIndex, int fallback) const noexcept;

    // Stages of Process.
    void AppendInput(const float* const* in, int frames) noexcept;
    void GrowHistory(int needed) noexcept;
    int PlaceGrains() noexcept;
    void TrimHistory() noexcept;
    void Emit(float* const* out) noexcept;

    // Grain writers (one channel each).
    void SetFade(int n) noexcept;
    float Fade(int j) const noexcept;
    int RisingLength(const Grain& g) const noexcept;
    void WritePlain(const Grain& g) noexcept;
    void WriteResampled(int c, const Grain& g) noexcept;
    void WriteTransient(int c, const Grain& g) noexcept;
    int HistoryIndex(int64_t position) const noexcept;
    float* HistoryRow(int c) const noexcept { return history[c] + historyStart; }
    static int SlackFor(int capacity) noexcept;
    float In(int c, int64_t index) const noexcept;
    float InAt(int c, double index) const noexcept;
    bool AccOk(int index) const noexcept { return index >= -kHeadroom && index < outputCapacity; }
    void NoteWritten(int end) noexcept;

    CPitchMarksIf* marks;
    int channels;       // made for: the rows, cleared and grown together
    int activeChannels; // built
    int historyCapacity;
    int outputCapacity;
    int outputBlock;

    // The history slides: trimming moves historyStart on (every row: the live history starts
    // at row + historyStart), and only once the start passes historySlack is the history
    // moved back to the row's front. Before the live history and past its fill rows hold zeros.
    Rows history;
    Rows accumulator;
    int historyStart = 0;
    int historySlack = 0;
    int historyGrowths = 0;
    vntFloats crossfade;
    std::unique_ptr<CGrainInterpolator> interpolator;

    State state;
    int inputFill = 0;
    int64_t inputTotal = 0;
    int accumulatorEnd = 0; // one past the highest accumulator index written
    double markOffsetSum = 0.0;
    int64_t grainCount = 0;

    float stretchFactor = 1.0f, inverseStretch = 1.0f, stretchReach = 1.0f;
    float pitchFactor = 1.0f, inversePitch = 1.0f, pitchReach = 1.0f, pitchGain = 0.99f;
    bool frozen = false;
    float transientThreshold = 0.7f;
    int transientLookAhead = 1024;
    float fadeStep = 16384.0f;
    bool resampling = true;
    bool transientMode = false;
};
} // namespace PSOLASynthForTessalineProV3
