/*
 * Places each pitch mark one tracked period after the current position, pulled back by the lag
 * that a cross-correlation picks, on top of the buffering, committing and dropping inherited from
 * CPSOLAAnalysisBase. AppendInput copies each mixed block into a second buffer that feeds the
 * tracker. While 2h samples are held, PlaceMarks first lets FeedTracker run the tracker hop by hop
 * ahead of currentPosition, and each hop turns the period into window, period, quarter and search
 * range through ApplyPeriod. These sizes then choose the correlator and the lag. ResetAt and Flush
 * realign the tracker's position and buffer with the marks.
 */
#include "pitchtrack/CPSOLAAnalysisTracked.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "pitchtrack/CPTPreProcess.h"
#include "pitchtrack/CPitchTrack.h"
#include "psola/CKKF.h"
#include "psola/CPitchMarksIf.h"
#include "psola/PlacerSupport.h"
#include "vector/VectorOps.h"
#include "vntCreate.h"
#include "vntResult.h"

namespace
{
constexpr int kSizeClasses = 5;
constexpr int kMinDistance[kSizeClasses] = {16, 32, 64, 128, 256};
constexpr int kTrackerMode = 1;
constexpr int kTrackerHop = 128; // samples at 11025 Hz in mode 1
constexpr int kSmallestBlock = 32;

// Search range as a fraction of the tracked period: a sixteenth when voiced, an eighth when not.
constexpr float kVoicedSearch = 0.0625f;
constexpr float kUnvoicedSearch = 0.125f;
} // namespace

CPSOLAAnalysisTracked::CPSOLAAnalysisTracked(CPitchMarksIf* marks, float sampleRate, int mode,
                                             int channels, int givenCapacity)
    : CPSOLAAnalysisBase(marks, sampleRate, channels)
{
    minDistance = kMinDistance[SizeClass(sampleRate)];
    UseModeBlock(mode);
    // The widest window (2h) is correlated with the samples one period (h) later.
    FinishSizes(givenCapacity, 3);
    trackedPeriod = static_cast<float>(flushLength) / (2.0f * blockSize);
    // The tracker hop in input samples, rounded up: at an internal rate of 11025 Hz, 44100 Hz
    // gives 512 and 48000 Hz gives 558.
    framesPerHop = static_cast<int>(std::ceil(kTrackerHop * static_cast<double>(sampleRate) /
                                              CPTPreProcess::kInternalRate));
}

bool CPSOLAAnalysisTracked::SizesValid() const noexcept
{
    return blockSize >= kSmallestBlock && blockSize <= (1 << 22);
}

int CPSOLAAnalysisTracked::Init()
{
    AllocateBuffers();
    vntAllocateZeroed(trackerInput, capacity);
    for (int i = 0; i < kCorrelators; ++i)
    {
        // Sizes h / 4 .. 4h: twice the longest window each one serves.
        const int size = std::max(4, ((blockSize << i) / 4 + 1) & ~1);
        if (vntCreateInto(correlators[i], &vntSPAdapter::CKKF::CreateInstance, size) != kVntOk)
            return kVntOutOfMemory;
    }
    const int result =
        vntCreateInto(tracker, &CPitchTrack::CreateInstance, static_cast<int>(sampleRate), 1, kTrackerMode);
    if (result != kVntOk)
        return result;
    return CreateFilters() ? kVntOk : kVntOutOfMemory;
}

int CPSOLAAnalysisTracked::CreateInstance(CPSOLAAnalysisIf** out, CPitchMarksIf* marks,
                                          float sampleRate, int mode, int channels, int capacity)
{
    if (out == nullptr)
        return kVntInvalidArgument;
    *out = nullptr;
    if (!marks || !(sampleRate > 0.0f) || sampleRate >= 512000.0f || channels < 1 || mode < 1 ||
        capacity < 0)
        return kVntInvalidArgument;
    if (sampleRate < 8000.0f)
        return kVntSampleRateOutOfRange;
    vntfInitVectorOps(-1);
    return vntCreate(out, new (std::nothrow) CPSOLAAnalysisTracked(marks, sampleRate, mode, channels, capacity),
                     [marks](CPSOLAAnalysisTracked& object) {
                         if (!object.SizesValid())
                             return static_cast<int>(kVntInvalidArgument);
                         const int result = object.Init();
                         return result != kVntOk ? result : StartMarkList(marks);
                     });
}

int CPSOLAAnalysisTracked::GetFreeSpace() const noexcept
{
    // The tracker buffer is drained by hops and mono by segments, so the fuller of the two limits
    // what can be appended.
    return capacity - std::max(fill, trackerFill);
}

void CPSOLAAnalysisTracked::ResetAt(int64_t position) noexcept
{
    CPSOLAAnalysisBase::ResetAt(position);
    trackedPosition = position;
    trackerFill = 0;
    trackedPeriod = static_cast<float>(flushLength) / (2.0f * blockSize);
    trackResult = PitchTrackResult{};
    tracker->Reset();
    vntfSetZero(trackerInput, capacity);
}

void CPSOLAAnalysisTracked::AppendInput(const float* const* input, int offset, int frames) noexcept
{
    // Taken before the base call so that it points at the start of the frames that call mixes in;
    // the tracker's copy reuses that mix.
    float* dst = mono + fill;
    CPSOLAAnalysisBase::AppendInput(input, offset, frames);
    std::memcpy(trackerInput + trackerFill, dst, sizeof(float) * static_cast<size_t>(frames));
    trackerFill += frames;
}

void CPSOLAAnalysisTracked::PlaceMarks(bool inputGiven) noexcept
{
    while (fill >= 2 * blockSize)
    {
        if (!FeedTracker(inputGiven))
            return;
        // The correlation reads `window` samples one period on: wait until they are here.
        if (fill < window || fill < period + window)
            return;
        nextPosition = currentPosition + period;
        int chosen = WindowSilent() ? 0 : ChooseLag(CorrelatorForWindow());
        // Snapping is tried only in voiced frames where the mark lies more than 4 × minDistance
        // on; with minDistance 32 that is more than 128 samples.
        if (trackResult.voicingDb != 0.0f && period - chosen > 4 * minDistance)
            chosen = RefineLag(chosen);
        lag = previousLag = chosen;
        // The lag pulls the mark back from the nominal period; a silent window (lag 0) places it
        // exactly one period on.
        nextPosition -= lag;
        segmentLength = static_cast<int>(nextPosition - currentPosition);
        if (segmentLength <= 0 || fill < segmentLength)
            return;
        // With minDistance 32, a mark closer than 8 samples to the last one is dropped and the
        // loop goes on to the next segment.
        if (nextPosition - marks->GetLastPosition() < minDistance / 4)
        {
            // Too close to the last mark: the samples go without a mark of their own.
            DropSegment();
            continue;
        }
        const float transient = MeasureTransient(segmentLength);
        CommitSegment(trackResult.voicingDb, transient, trackResult.uncertainty);
    }
}

// Runs the tracker hop by hop while it is less than a window ahead of the marks and keeps
// more than h samples in hand; every hop sets the sizes from the tracked period. False
// when it has to wait for input.
bool CPSOLAAnalysisTracked::FeedTracker(bool inputGiven) noexcept
{
    bool starved = false;
    while (std::max(blockSize, window) + currentPosition >= trackedPosition)
    {
        // More than h + framesPerHop samples must stay in hand: with h 1024 and a hop of 512, more
        // than 1536.
        if (trackerFill <= blockSize + framesPerHop)
        {
            starved = true;
            break;
        }
        tracker->Process(trackerInput, framesPerHop, &trackResult);
        // -1 stands for no pitch, which ApplyPeriod turns into its fallback sizes; a found period
        // is capped at 2h.
        const float T = trackResult.pitchHz > 0.0f
                            ? std::min(sampleRate / trackResult.pitchHz, 2.0f * blockSize)
                            : -1.0f;
        trackerFill -= framesPerHop;
        std::memmove(trackerInput, trackerInput + framesPerHop, sizeof(float) * static_cast<size_t>(trackerFill));
        trackedPosition += framesPerHop;
        trackedPeriod = T;
        ApplyPeriod(T, trackResult.voicingDb != 0.0f ? kVoicedSearch : kUnvoicedSearch);
    }
    // When no input was given, placing goes on with the sizes already set.
    if (starved && inputGiven)
        return false;
    if (period < 2 * minDistance)
        ApplyPeriod(std::max(trackedPeriod, 1.0f), kVoicedSearch);
    return true;
}

void CPSOLAAnalysisTracked::ApplyPeriod(float T, float searchFactor) noexcept
{
    const int h = blockSize;
    // Without a usable period the sizes come from h alone: h 1024 gives window 256, period 128 and
    // quarter 64, and a search range above 64 drops to 32.
    if (std::lround(T) < 1)
    {
        window = h / 4;
        period = h / 8;
        quarter = h / 16;
        if (searchRange > h / 16)
            searchRange = h / 32;
        return;
    }
    const int t = static_cast<int>(T);
    // With h 1024, minDistance 32 and a voiced T of 200.45: window 400, period 200, quarter 100,
    // search range min(100, max(12, 8)) = 12, previousLag 0.
    window = std::max(std::min(2 * t, 2 * h), 2 * minDistance);
    period = window / 2;
    quarter = window / 4;
    searchRange = std::min(quarter, std::max(static_cast<int>(T * searchFactor), minDistance / 4));
    // previousLag is non-zero only when the window was widened to 2 × minDistance: t 20 with
    // minDistance 32 gives period 32 and previousLag 12. Above h, t is clamped to period and
    // previousLag stays 0.
    previousLag = period - std::clamp(t, -period, period);
}

// The smallest correlator that serves the current window.
vntSPAdapter::CKKF* CPSOLAAnalysisTracked::CorrelatorForWindow() const noexcept
{
    // Correlator i serves windows up to (h << i) / 8: for h 1024 that is 128, 256, 512 and 1024,
    // and the last correlator takes anything larger.
    for (int i = 0; i < kCorrelators - 1; ++i)
        if (window <= (blockSize << i) / 8)
            return correlators[i].get();
    return correlators[kCorrelators - 1].get();
}

// Moves a voiced mark towards the strongest sample within half a period of where the lag
// puts it: onto it when it lies within 4 samples, else 2 samples its way.
int CPSOLAAnalysisTracked::RefineLag(int chosen) const noexcept
{
    // s is the mark's distance into mono. The scan covers [s - d/2, s + d - d/2), each index at
    // least 1, and a sample needs 1.25 times the energy at s to win.
    const int s = period - chosen;
    const int d = s;
    const float threshold = 1.25f * mono[s] * mono[s];
    float best = threshold;
    int offset = 0;
    for (int i = -d / 2; i < d - d / 2; ++i)
    {
        const int at = std::max(1, s + i);
        const float v = mono[at] * mono[at];
        if (v > best)
        {
            best = v;
            offset = i;
        }
    }
    int refined;
    // A peak more than 4 samples early raises the lag by 2, which moves the mark 2 samples
    // earlier; a late peak lowers it.
    if (offset < -4)
        refined = chosen + 2;
    else if (offset > 4)
        refined = chosen - 2;
    else
        refined = period - std::max(1, period - chosen + offset);
    // A result outside (-period, period) is discarded in favour of the unrefined lag.
    return refined > -period && refined < period ? refined : chosen;
}

int CPSOLAAnalysisTracked::Flush() noexcept
{
    CPSOLAAnalysisBase::Flush();
    // The tracker restarts level with the marks, and its unread samples are discarded.
    trackedPosition = currentPosition;
    trackerFill = 0;
    return kVntOk;
}
