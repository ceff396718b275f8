/*
 * Builds PSOLA output from a mark list. Creation allocates the crossfade table, the sliding input
 * history and the output accumulator. Process appends input to the history, then runs the grain
 * walk (SelectGrain, then AdvanceState) until the write position covers the output block plus any
 * transient look-ahead, trims history no grain can still read, and emits one block by shifting the
 * accumulator. GetNumOfInputFramesNeeded runs the same walk on a copy of the state. Call
 * CreateInstance first, then Start or Reset, then Process.
 */
#include "psola/CPSOLASynthesis.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "psola/CGrainInterpolator.h"
#include "psola/CPitchMarksIf.h"
#include "vector/VectorOps.h"
#include "vntCreate.h"
#include "vntResult.h"

namespace PSOLASynthForTessalineProV3
{
namespace
{
constexpr double kHalfPi = 1.57079632679489661923;
// Caps the history slack at 65536 frames, whatever the capacity.
constexpr int kMaxHistorySlack = 1 << 16;

// Limits a 64-bit span to ±2^30, e.g. 3000000000 becomes 1073741824.
int ClampToInt(int64_t v) noexcept
{
    return static_cast<int>(std::clamp<int64_t>(v, -(int64_t{1} << 30), int64_t{1} << 30));
}
} // namespace

// outputBlock's initializer reads outputCapacity, which is declared before it. With the default
// capacity the block is clamped to at most 65536.
CPSOLASynthesis::CPSOLASynthesis(CPitchMarksIf* marks, int outputBlock, int channels, int capacity)
    : marks(marks), channels(channels), activeChannels(channels),
      historyCapacity(capacity > 0 ? capacity : kDefaultCapacity),
      outputCapacity(capacity > 0 ? capacity : kDefaultCapacity),
      outputBlock(std::clamp(outputBlock, 0, outputCapacity / 2))
{
}

int CPSOLASynthesis::CreateInstance(CPSOLASynthesisIf** out, CPitchMarksIf* marks, int outputBlock,
                                    int channels, int capacity)
{
    // A null out is rejected before anything is written; past this point every failure leaves *out
    // null.
    if (out == nullptr)
        return kVntInvalidArgument;
    *out = nullptr;
    if (!marks || channels < 1 || outputBlock < 0 || capacity < 0 || capacity > (1 << 28))
        return kVntInvalidArgument;
    vntfInitVectorOps(-1);
    return vntCreate(out, new (std::nothrow) CPSOLASynthesis(marks, outputBlock, channels, capacity),
                     [](CPSOLASynthesis& object) { object.Init(); });
}

int CPSOLASynthesis::DestroyInstance(CPSOLASynthesisIf** p)
{
    return vntDestroy(p);
}

void CPSOLASynthesis::Init()
{
    // Init must create the interpolator before SetPitchFactor below, which dereferences it.
    interpolator = std::make_unique<CGrainInterpolator>();
    crossfade.reset(vntfAllocate(kCrossfadeLength));
    for (int i = 0; i < kCrossfadeLength; ++i)
    {
        // Quarter sine cubed over the table: entry 0 is 0 and the last entry is sin(pi/2)^3 = 1.
        const double s = std::sin(i * (kHalfPi / (kCrossfadeLength - 1)));
        crossfade[i] = static_cast<float>(s * s * s);
    }
    // The slack must be known before allocating, since each history row holds capacity plus slack.
    historySlack = SlackFor(historyCapacity);
    // Both come zeroed from the allocator.
    history.Allocate(channels, historyCapacity + historySlack);
    accumulator.Allocate(channels, outputCapacity);
    historyStart = 0;
    accumulatorEnd = 0;
    SetPitchFactor(1.0f);
}

// Out of line: the interpolator's class is complete only here.
CPSOLASynthesis::~CPSOLASynthesis() = default;

// Room the history slides through before it is moved back: up to its capacity.
int CPSOLASynthesis::SlackFor(int capacity) noexcept
{
    return std::min(capacity, kMaxHistorySlack);
}

void CPSOLASynthesis::Rows::Allocate(int n, int frames)
{
    Release();
    // count is set before the rows are made, so if a row allocation throws, Release still sees
    // every slot and skips the null ones.
    rows = static_cast<float**>(vntAllocate(n * static_cast<int>(sizeof(float*)), 16)); // all null
    count = n;
    for (int c = 0; c < n; ++c)
        rows[c] = vntfAllocate(kHeadroom + frames) + kHeadroom;
}

void CPSOLASynthesis::Rows::Release() noexcept
{
    for (int c = 0; c < count; ++c)
        if (rows[c] != nullptr)
            vntDeallocate(rows[c] - kHeadroom);
    vntDeallocate(rows);
    rows = nullptr;
    count = 0;
}

void CPSOLASynthesis::ClearBuffers() noexcept
{
    for (int c = 0; c < channels; ++c)
    {
        // Zeros the headroom and slack too, so reads before or past the live history give silence.
        vntfSetZero(history[c] - kHeadroom, kHeadroom + historyCapacity + historySlack);
        vntfSetZero(accumulator[c] - kHeadroom, kHeadroom + outputCapacity);
    }
    historyStart = 0;
    accumulatorEnd = 0;
}

// ---- Lifecycle and settings ----

void CPSOLASynthesis::SetActiveChannels(int count) noexcept
{
    // For example 0 becomes 1, and a count above the channels made for becomes that number.
    activeChannels = std::clamp(count, 1, channels);
}

int64_t CPSOLASynthesis::Start(int64_t position) noexcept
{
    // A negative position is returned unchanged and leaves every field as it was.
    if (position < 0)
        return position;
    int index = marks->FindNearest(0, position);
    // With no nearest mark but a non-empty list, the walk starts at mark 0. With an empty list the
    // anchor is the given position.
    if (index < 0 && marks->GetCount() > 0)
        index = 0;
    const int64_t anchor = index >= 0 ? marks->GetPosition(index) : position;
    state.markIndex = std::max(index, 0);
    state.inputTime = static_cast<double>(anchor);
    // History front is inputTotal - inputFill, so the next appended sample lands at stream
    // position anchor - outputPeriod, one output period before the first grain.
    inputTotal = anchor - state.outputPeriod;
    inputFill = 0;
    state.grainPeriod = 0;
    state.lastTransientPosition = 0;
    state.grainPosition = 0;
    state.previousMarkIndex = 0;
    state.lastWasTransient = false;
    state.repeatCount = 1;
    return anchor;
}

void CPSOLASynthesis::Reset() noexcept
{
    state = State{};
    markOffsetSum = 0.0;
    grainCount = 0;
    inputFill = 0;
    inputTotal = 0;
    ClearBuffers();
    // frozen is cleared before SetStretchFactor so inverseStretch becomes 1/s rather than 0.
    frozen = false;
    SetStretchFactor(1.0f);
    SetPitchFactor(1.0f);
}

void CPSOLASynthesis::ShiftMarkIndices(int delta) noexcept
{
    // Only a delta below previousMarkIndex is applied: with previousMarkIndex 5, a delta of -3
    // gives 2, while a delta of 10 is ignored.
    if (delta < state.previousMarkIndex)
    {
        // Never below the front of the list, even when more marks were dropped than passed.
        state.markIndex = std::max(0, state.markIndex + delta);
        state.previousMarkIndex = std::max(0, state.previousMarkIndex + delta);
    }
}

int CPSOLASynthesis::SetOutputBlock(int n) noexcept
{
    SetOutputBlockOnly(n);
    return GetNumOfInputFramesNeeded();
}

void CPSOLASynthesis::SetOutputBlockOnly(int n) noexcept
{
    outputBlock = std::clamp(n, 0, outputCapacity / 2);
}

int CPSOLASynthesis::SetPitchFactor(float p) noexcept
{
    // NaN fails p > 0, so zero, negative, NaN and infinite factors all fall back to 1.
    if (!(p > 0.0f) || !std::isfinite(p))
        p = 1.0f;
    pitchFactor = p;
    inversePitch = 1.0f / p;
    interpolator->SetStep(CGrainInterpolator::StepForPitch(p));
    // Raising pitch scales the gain down, e.g. p = 2 gives 0.495. Lowering pitch keeps 0.99 but
    // lets a grain read 1/p of its period, e.g. twice at p = 0.5.
    if (p < 1.0f)
    {
        pitchGain = 0.99f;
        pitchReach = 1.0f / p;
    }
    else
    {
        pitchGain = 0.99f / p;
        pitchReach = 1.0f;
    }
    return interpolator->GetStep();
}

int CPSOLASynthesis::GetFilterStep() const noexcept
{
    return interpolator->GetStep();
}

void CPSOLASynthesis::SetStretchFactor(float s) noexcept
{
    if (!(s > 0.0f) || !std::isfinite(s))
        s = 1.0f;
    stretchFactor = s;
    // While frozen the input time must not move, so inverseStretch stays 0. stretchReach still
    // follows s, e.g. 2 at s = 0.5.
    inverseStretch = frozen ? 0.0f : 1.0f / s;
    stretchReach = std::max(1.0f, 1.0f / s);
}

void CPSOLASynthesis::SetFreeze(bool freeze) noexcept
{
    frozen = freeze;
    if (freeze)
        inverseStretch = 0.0f;
    else
    {
        // Thawing rebuilds inverseStretch from the stored factor.
        inverseStretch = 1.0f / stretchFactor;
        stretchReach = std::max(1.0f, inverseStretch);
    }
}

double CPSOLASynthesis::GetInputPosition() const noexcept
{
    // inputTime runs ahead of the output by outputEnd input-scaled samples, e.g. inputTime 1000,
    // outputEnd 200 and inverseStretch 0.5 give 900.
    return state.inputTime - state.outputEnd * static_cast<double>(inverseStretch);
}

void CPSOLASynthesis::SetInputPosition(double position) noexcept
{
    // A backward jump restarts the nearest-mark search at the list front, since a search from
    // previousMarkIndex would not look back.
    if (state.inputTime > position)
        state.previousMarkIndex = 0;
    state.inputTime = position + state.outputEnd * static_cast<double>(inverseStretch);
}

// The rising half W = sin^3 has the mean 4 / (3 pi), not 1/2: a junction leans on the
// outgoing grain. Where the next grain is the outgoing one's successor that costs nothing (the
// two halves hold the same input), but across a repeat (stretch > 1) the output stands for
// later input, across a skip (stretch < 1) for earlier input, than the input time, by
// (1/2 - 4 / (3 pi)) of the period. A stream skips (1 / stretch - 1) periods per grain (a
// negative count repeats), so its envelope lags the input time by that share of the period
// times (1 / stretch - 1): about -0.04 periods at stretch 2, +0.08 at 0.5.
double CPSOLASynthesis::GetStretchLag() const noexcept
{
    constexpr double kFadeLean = 0.5 - 4.0 / (3.0 * 3.14159265358979323846);
    if (frozen)
        return 0.0;
    // At outputPeriod 100 and inverseStretch 0.5 this is about 0.0756 x 100 x -0.5 = -3.78
    // samples.
    return kFadeLean * state.outputPeriod * (static_cast<double>(inverseStretch) - 1.0);
}

float CPSOLASynthesis::GetCurrentPeriod() const noexcept
{
    // The search starts one mark before the current one; an unvoiced mark or an out-of-range index
    // gives -1.
    int index = marks->FindNearest(std::max(0, state.markIndex - 1),
                                   static_cast<int64_t>(state.inputTime));
    if (index < 0)
        index = state.markIndex;
    if (index < 0 || index >= marks->GetCount())
        return -1.0f;
    return marks->GetVoicing(index) > 0.0f ? static_cast<float>(marks->GetPeriodHint(index)) : -1.0f;
}

float CPSOLASynthesis::GetCurrentEnergy() const noexcept
{
    return marks->GetEnergy(state.markIndex);
}

float CPSOLASynthesis::GetCurrentUncertainty() const noexcept
{
    // The sign of the stored uncertainty is dropped.
    return std::fabs(marks->GetUncertainty(state.markIndex));
}

// ---- Grain choice ----

int CPSOLASynthesis::OutputLength(int period) const noexcept
{
    // At least one sample, so that the walk always moves on, even over coincident marks.
    return std::max(1, static_cast<int>(std::floor(period * inversePitch + 0.5f)));
}

int CPSOLASynthesis::LoopExtra(const State& s) const noexcept
{
    // For example, with capacity 131072 and block 1024 the room is min(8192, 32512) = 8192, so
    // period 200 repeated 3 times asks for 600 more samples.
    if (!transientMode)
        return 0;
    // A long freeze makes repeatCount large; the look-ahead must still fit the accumulator.
    const int64_t room = std::min<int64_t>(kHeadroom, (outputCapacity - outputBlock) / 4);
    return static_cast<int>(std::min<int64_t>(int64_t{s.outputPeriod} * s.repeatCount, room));
}

int CPSOLASynthesis::TransientDistance(int markIndex, int fallback) const noexcept
{
    int next = markIndex;
    // The look-ahead is scaled by the pitch, e.g. 1024 samples at pitch 2 reaches 512 input
    // samples.
    const int64_t reach = static_cast<int64_t>(transientLookAhead * inversePitch);
    int64_t distance = marks->FindNext(&next, reach);
    const int last = distance >= 0 ? next : marks->GetCount();
    // Scans the marks after markIndex, up to the one FindNext returned, or to the list end when it
    // returned a negative distance. The first mark above the threshold sets the span.
    for (int k = markIndex + 1; k < last; ++k)
        if (marks->GetTransient(k) > transientThreshold)
            return ClampToInt(marks->GetPosition(k) - marks->GetPosition(markIndex));
    return distance > 0 ? ClampToInt(distance) : fallback;
}

bool CPSOLASynthesis::SelectGrain(State& s, Grain& g) const noexcept
{
    int index = marks->FindNearest(s.previousMarkIndex, static_cast<int64_t>(s.inputTime));
    // The fallback to the previous mark applies only when not already repeating it.
    if (index < 0 && s.repeatCount == 1)
        index = s.previousMarkIndex;
    if (index < 0 || index >= marks->GetCount())
        return false;
    // When the walk jumped more than one mark and the one it passed is a transient, it steps back
    // so that transient is not skipped.
    if (transientMode && index > s.previousMarkIndex + 1 &&
        marks->GetTransient(index - 1) > transientThreshold)
        --index;
    s.markIndex = index;

    const int64_t distance = marks->GetDistance(index);
    s.grainPeriod = distance >= 0 ? ClampToInt(distance)
                                  : static_cast<int>(std::lround(s.outputPeriod * pitchFactor));
    s.grainPosition = marks->GetPosition(index);

    // Only the first of consecutive transient marks plays as a transient; the next one plays plain
    // because lastWasTransient is set.
    if (transientMode && !s.lastWasTransient && marks->GetTransient(index) > transientThreshold)
    {
        const int o = TransientDistance(index, std::max(1, s.grainPeriod));
        const int64_t sinceLast = (s.grainPosition - s.lastTransientPosition) / 2;
        // The lead-in is the repeated period or half the span since the last transient, whichever
        // is shorter, clamped to 0 .. kHeadroom.
        const int64_t fade = std::min<int64_t>(int64_t{s.outputPeriod} * s.repeatCount, sinceLast);
        g = Grain{GrainKind::Transient, index, s.grainPosition,
                  static_cast<int>(std::clamp<int64_t>(fade, 0, kHeadroom)), s.grainPeriod, o};
        s.lastTransientPosition = s.grainPosition;
        // The next output period spans the whole transient.
        s.grainPeriod = o;
        s.lastWasTransient = true;
    }
    else
    {
        g = Grain{GrainKind::Plain, index, s.grainPosition, std::min(s.outputPeriod, kHeadroom),
                  s.grainPeriod, 0};
        s.lastWasTransient = false;
    }
    return true;
}

void CPSOLASynthesis::AdvanceState(State& s, const Grain& g) const noexcept
{
    if (g.kind == GrainKind::Transient)
    {
        // For example, with outputEnd 500, fade 100 and distance 300: start is 400, outputEnd
        // becomes 800 and writePosition 700.
        const int start = s.outputEnd - g.fade;
        s.outputEnd = start + g.fade + g.distance;
        s.writePosition = start + g.distance;
    }
    else
    {
        s.writePosition = s.outputEnd;
        s.outputEnd = s.writePosition + OutputLength(g.period);
    }
    // Choosing the same mark again counts a repeat; any other mark resets the count to 1.
    s.repeatCount = g.markIndex == s.previousMarkIndex ? s.repeatCount + 1 : 1;
    s.previousMarkIndex = g.markIndex;
    s.outputPeriod = OutputLength(s.grainPeriod);
    // While frozen inverseStretch is 0, so the input time holds and the same mark repeats.
    s.inputTime += static_cast<double>(inverseStretch) * s.outputPeriod;
}

int CPSOLASynthesis::GetNumOfInputFramesNeeded() const noexcept
{
    if (marks->GetCount() == 0)
        return -1;
    // The walk runs on a copy, so planning never changes the live state.
    State s = state;
    int64_t needed = 0;
    for (int guard = 0; s.writePosition < outputBlock + LoopExtra(s); ++guard)
    {
        Grain g;
        // The guard bounds the walk at 4 x (block + kHeadroom) grains, so coincident or stuck
        // marks end in -1 rather than looping.
        if (guard > 4 * (outputBlock + kHeadroom) || !SelectGrain(s, g))
            return -1;
        const int64_t reach = g.kind == GrainKind::Transient
                                  ? g.distance
                                  : static_cast<int64_t>(g.period * pitchReach * stretchReach);
        // needed is measured past the last appended sample, so a value at or below 0 means the
        // buffered input already suffices.
        needed = std::max(needed, g.position + reach - inputTotal);
        AdvanceState(s, g);
    }
    return ClampToInt(needed);
}

// ---- Process ----

int CPSOLASynthesis::Process(const float* const* in, int frames, float* const* out) noexcept
{
    if (in && frames > 0)
        AppendInput(in, frames);
    // With nothing buffered and no full block placed, returns 0 without writing out.
    if (inputFill == 0 && state.writePosition < outputBlock)
        return 0;
    int result = 0;
    if (inputFill > 0)
    {
        result = PlaceGrains();
        TrimHistory();
    }
    if (result != 0)
    {
        // No output can be built: a silent block rather than whatever the caller's array held.
        for (int c = 0; out && c < activeChannels; ++c)
            vntfSetZero(out[c], outputBlock);
        return result;
    }
    Emit(out);
    return 0;
}

void CPSOLASynthesis::AppendInput(const float* const* in, int frames) noexcept
{
    // Growth is tried first; the drop below runs only if the room is still short.
    if (historyCapacity - inputFill < frames)
        GrowHistory(inputFill + frames);
    int skip = 0;
    const bool fits = historyCapacity - inputFill >= frames;
    if (!fits)
    {
        // Growth failed: keep the newest samples; the stream mapping stays exact.
        skip = std::max(0, frames - historyCapacity);
        // For example, with capacity 1000, fill 800 and 500 new frames: skip is 0, the 300 oldest
        // frames go, and the 500 new ones fill it to 1000.
        const int drop = std::min(inputFill, inputFill + frames - skip - historyCapacity);
        for (int c = 0; c < activeChannels; ++c)
            std::memmove(HistoryRow(c), HistoryRow(c) + drop, sizeof(float) * static_cast<size_t>(inputFill - drop));
        inputFill -= drop;
    }
    const int n = frames - skip;
    for (int c = 0; c < activeChannels; ++c)
        std::memcpy(HistoryRow(c) + inputFill, in[c] + skip, sizeof(float) * static_cast<size_t>(n));
    // inputTotal counts skipped frames as well, so stream positions stay aligned.
    inputTotal += frames;
    inputFill += n;
}

void CPSOLASynthesis::GrowHistory(int needed) noexcept
{
    // Fallback only: the owner sizes the history for its largest block at creation.
    const int64_t wanted = std::max<int64_t>(needed, int64_t{historyCapacity} * 2);
    // Above 2^28 frames nothing grows and AppendInput drops the oldest input.
    if (wanted > (1 << 28))
        return;
    const int newCapacity = static_cast<int>(wanted);
    const int newSlack = SlackFor(newCapacity);
    // Up to 64 channels the new row pointers live on the stack; more use a heap array.
    float* fresh[64] = {};
    float** target = fresh;
    std::unique_ptr<float*[]> many;
    try
    {
        if (channels > 64)
        {
            many = std::make_unique<float*[]>(static_cast<size_t>(channels));
            target = many.get();
        }
        // Slots are nulled before any allocation, so the handler frees only the rows actually made
        // and the old history stays in use.
        for (int c = 0; c < channels; ++c)
            target[c] = nullptr;
        for (int c = 0; c < channels; ++c)
            target[c] = vntfAllocate(kHeadroom + newCapacity + newSlack) + kHeadroom; // zeroed
    }
    catch (const std::bad_alloc&)
    {
        for (int c = 0; c < channels; ++c)
            if (target && target[c])
                vntDeallocate(target[c] - kHeadroom);
        return;
    }
    for (int c = 0; c < channels; ++c)
    {
        // The live history moves to the new row's front, hence historyStart 0. Every channel is
        // copied, active or not.
        std::memcpy(target[c], HistoryRow(c), sizeof(float) * static_cast<size_t>(inputFill));
        vntDeallocate(history[c] - kHeadroom);
        history[c] = target[c];
    }
    historyStart = 0;
    historySlack = newSlack;
    historyCapacity = newCapacity;
    ++historyGrowths;
}

int CPSOLASynthesis::PlaceGrains() noexcept
{
    // Resampling runs only when enabled and the pitch differs from 1.
    const bool resample = resampling && pitchFactor != 1.0f;
    for (int guard = 0; state.writePosition < outputBlock + LoopExtra(state); ++guard)
    {
        Grain g;
        if (guard > 4 * (outputBlock + kHeadroom) || !SelectGrain(state, g))
            return -1;
        // Sums how far each chosen mark lies from the input time.
        markOffsetSum += static_cast<double>(g.position) - state.inputTime;
        ++grainCount;
        if (g.kind == GrainKind::Transient)
            for (int c = 0; c < activeChannels; ++c)
                WriteTransient(c, g);
        else if (resample)
            for (int c = 0; c < activeChannels; ++c)
                WriteResampled(c, g);
        else
            WritePlain(g); // every channel
        AdvanceState(state, g);
    }
    return 0;
}

void CPSOLASynthesis::TrimHistory() noexcept
{
    // Keep what the current grain and a repeated fade may still read.
    const int64_t back = std::min<int64_t>(int64_t{state.outputPeriod} * state.repeatCount, kHeadroom);
    // The history front is at stream position inputTotal - inputFill; everything before
    // grainPosition - back - kHeadroom may go. For example, with inputTotal 30000, fill 20000,
    // grainPosition 29000 and back 200, 10608 frames are dropped.
    int64_t e = inputFill + state.grainPosition - back - inputTotal - kHeadroom;
    if (e <= 0)
        return;
    const int drop = static_cast<int>(std::min<int64_t>(e, inputFill));
    const int start = historyStart + drop;
    const int fill = inputFill - drop;
    for (int c = 0; c < activeChannels; ++c)
    {
        // The dropped frames join the zeros before the history, which reads as silence.
        float* row = history[c];
        vntfSetZero(row + historyStart, drop);
        // Once the start passes the slack, the live history moves to the row front and the vacated
        // samples are zeroed.
        if (start > historySlack)
        {
            std::memmove(row, row + start, sizeof(float) * static_cast<size_t>(fill));
            vntfSetZero(row + fill, start);
        }
    }
    historyStart = start > historySlack ? 0 : start;
    inputFill = fill;
}

void CPSOLASynthesis::Emit(float* const* out) noexcept
{
    const int n = outputBlock;
    // end is at least n, so the shift and clear below stay within the written region even when
    // less was written.
    const int end = std::max(accumulatorEnd, n);
    for (int c = 0; c < activeChannels; ++c)
    {
        // A null out or a null row discards the block, but the accumulator still advances.
        if (out && out[c])
            std::memcpy(out[c], accumulator[c], sizeof(float) * static_cast<size_t>(n));
        std::memmove(accumulator[c], accumulator[c] + n, sizeof(float) * static_cast<size_t>(end - n));
        vntfSetZero(accumulator[c] + end - n, n);
    }
    accumulatorEnd = end - n;
    // Every output index is relative to the accumulator front, so each one drops by the emitted
    // block.
    state.outputEnd -= n;
    state.writePosition -= n;
}

void CPSOLASynthesis::NoteWritten(int end) noexcept
{
    // Never moves backward, and stays within 0 .. outputCapacity.
    accumulatorEnd = std::clamp(std::max(accumulatorEnd, end), 0, outputCapacity);
}
} // namespace PSOLASynthForTessalineProV3
