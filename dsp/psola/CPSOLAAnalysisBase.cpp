/*
 * Shared machinery of the mark placers. Input is mixed to mono into a sliding buffer, sizes come
 * from the rate class and mode, and marks go to the caller's mark list. Process appends input in
 * pieces that fit the free room and calls the derived PlaceMarks after each piece. A placer
 * measures a segment with ChooseLag and MeasureTransient, then CommitSegment records its mark and
 * advances the buffer start. Flush pads with zeros and ends the list with a mark at the end of the
 * buffered input. ResetAt restores the sizes saved by FinishSizes.
 */
#include "psola/CPSOLAAnalysisBase.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

#include "filters/CSimpleFIRFilter.h"
#include "filters/CSimpleIIRFilter.h"
#include "psola/CKKF.h"
#include "psola/CPitchMarksIf.h"
#include "psola/LagChoice.h"
#include "psola/PlacerSupport.h"
#include "vector/VectorOps.h"
#include "vntResult.h"

namespace
{
constexpr int kSizeClasses = 5;
constexpr int kStep[kSizeClasses] = {512, 1024, 2048, 4096, 8192};
constexpr int kCapacity[kSizeClasses] = {16384, 32768, 65536, 131072, 262144};
constexpr int kFlushLength[kSizeClasses] = {4096, 8192, 16384, 32768, 65536};
constexpr int kMultiplier[kSizeClasses] = {1, 1, 2, 4, 8};

constexpr float kSilence = 1e-24f;
constexpr int kMaxMonoSlide = 1 << 16;
constexpr float kTransientMark = 0.7f;

// Onset strength of a peak rising from lastPeak; 0 unless it rises past the threshold and
// neither of the two previous marks was an onset.
float OnsetStrength(float peak, float lastPeak, float threshold, bool blocked)
{
    if (blocked || !(peak > lastPeak) || !(peak > threshold))
        return 0.0f;
    const double e = 1e-31;
    const double p = peak, q = lastPeak;
    // Example: peak 0.2 rising from 0.1 gives tanh(2 x 0.1 / 0.3) ≈ 0.58. Peak 0.4 from 0.1 gives
    // tanh(2.4) ≈ 0.98, which is above the 0.7 that flags a mark as an onset.
    return static_cast<float>(std::tanh(((p + e) / (q + e) * (p - q) + e) / (q + p + e)));
}
} // namespace

CPSOLAAnalysisBase::CPSOLAAnalysisBase(CPitchMarksIf* marks, float sampleRate, int channels) noexcept
    : marks(marks), channels(channels), activeChannels(channels), sampleRate(sampleRate)
{
    const int r = SizeClass(sampleRate);
    step = kStep[r];
    flushLength = kFlushLength[r];
}

int CPSOLAAnalysisBase::SizeClass(float sampleRate) noexcept
{
    // 44100 Hz falls in class 1 and 96000 Hz in class 2.
    if (sampleRate < 32000.0f)
        return 0;
    if (sampleRate < 64000.0f)
        return 1;
    if (sampleRate < 128000.0f)
        return 2;
    if (sampleRate < 256000.0f)
        return 3;
    return 4;
}

void CPSOLAAnalysisBase::UseModeBlock(int mode) noexcept
{
    // Mode 256 at 96000 Hz gives block 512 and quarter 128. Modes below 512 search quarter / 2 =
    // 64 lags either side.
    blockSize = mode * kMultiplier[SizeClass(sampleRate)];
    window = blockSize;
    period = blockSize / 2;
    quarter = blockSize / 4;
    searchRange = mode < 512 ? quarter / 2 : (mode < 1024 ? quarter / 4 : quarter);
}

void CPSOLAAnalysisBase::FinishSizes(int givenCapacity, int minBlocks) noexcept
{
    const int byRate = kCapacity[SizeClass(sampleRate)];
    // A given capacity of 0 takes the rate's default; either way the capacity is at least
    // minBlocks blocks.
    capacity = std::max(givenCapacity > 0 ? givenCapacity : byRate, minBlocks * blockSize);
    monoSize = std::max(capacity, flushLength);
    // These saved sizes let ResetAt undo the changes PlaceMarks makes to window, period, quarter
    // and search range.
    savedWindow = window;
    savedPeriod = period;
    savedQuarter = quarter;
    savedSearchRange = searchRange;
    lastDistance = period;
}

void CPSOLAAnalysisBase::AllocateBuffers()
{
    // Room to slide only where the allocator can take it (it refuses monoSize alone above).
    monoRoom = monoSize + std::max(0, std::min({monoSize, kMaxMonoSlide, INT_MAX / 4 - monoSize}));
    vntAllocateZeroed(monoBase, monoRoom);
    mono = monoBase.get();
}

bool CPSOLAAnalysisBase::CreateFilters() noexcept
{
    return vntCreateInto(highPass, &CSimpleFIRFilter::CreateInstance, -0.5f) == kVntOk &&
           vntCreateInto(lowPass, &CSimpleIIRFilter::CreateInstance, -0.9f) == kVntOk;
}

void CPSOLAAnalysisBase::SetActiveChannels(int count) noexcept
{
    activeChannels = std::clamp(count, 1, channels);
}

void CPSOLAAnalysisBase::Reset() noexcept
{
    ResetAt(0);
}

void CPSOLAAnalysisBase::ResetAt(int64_t position) noexcept
{
    window = savedWindow;
    period = savedPeriod;
    quarter = savedQuarter;
    searchRange = savedSearchRange;
    lastDistance = period;
    currentPosition = nextPosition = position;
    fill = 0;
    lag = previousLag = segmentLength = 0;
    peak = smoothPeak = lastPeak = lastSmoothPeak = 0.0f;
    transientNow = transientBefore = false;
    highPass->Reset();
    lowPass->Reset();
    vntfSetZero(monoBase, monoRoom);
    mono = monoBase.get();
    marks->Clear();
    marks->AddMark(position, 0.0f, 0.0f, 0.0f, 0.0f);
}

int CPSOLAAnalysisBase::Process(const float* const* input, int frames) noexcept
{
    if (!input || frames <= 0)
    {
        PlaceMarks(false);
        return kVntOk;
    }
    // A block larger than the free room is taken in pieces, placing marks in between, so the
    // buffers never overflow and no input is lost.
    for (int done = 0; done < frames;)
    {
        const int n = std::min(GetFreeSpace(), frames - done);
        if (n <= 0)
            break;
        // Must come before the append so that the piece lands inside monoRoom.
        MakeMonoRoom(n);
        AppendInput(input, done, n);
        done += n;
        PlaceMarks(true);
    }
    return kVntOk;
}

void CPSOLAAnalysisBase::AppendInput(const float* const* input, int offset, int frames) noexcept
{
    MixToMono(mono + fill, input, activeChannels, offset, frames);
    fill += frames;
}

bool CPSOLAAnalysisBase::WindowSilent() const noexcept
{
    // Silent when no sample reaches the level (NaN never does): the first one that does
    // ends the search, which on any real signal is at the window's start.
    for (int i = 0; i < window; ++i)
        if (std::fabs(mono[i]) >= kSilence)
            return false;
    return true;
}

int CPSOLAAnalysisBase::ChooseLag(vntSPAdapter::CKKF* correlator) const noexcept
{
    // Correlates the window at the buffer start with the window one nominal period later.
    const float* c = correlator->Process(mono, mono + period, window);
    const int u = correlator->Centre();
    const int m = searchRange;
    const int p = period;
    // The search spans previousLag ± m, shifted to stay inside lags -p .. p - 2. Example: u 512, p
    // 256, m 32 and previousLag 240 give 720 .. 784; that passes 767, so the range becomes 702 ..
    // 766.
    int lower = u + previousLag - m;
    int upper = u + previousLag + m;
    if (lower < u - p + 1)
    {
        lower = u - p;
        upper = u - p + 2 * m;
    }
    else if (upper > u + p - 1)
    {
        upper = u + p - 2;
        lower = upper - 2 * m;
    }
    lower = std::max(lower, 0);
    upper = std::min(upper, correlator->Size() - 1);

    // Quantised so that lags of practically equal similarity resolve to the first one: the
    // first lag whose floor(10000 c) is the largest, if that is at least 1.
    const int best = FirstOfLargestQuantised(c, lower, upper);
    // When no lag qualifies, the previous lag is kept.
    return best < 0 ? previousLag : best - u;
}

float CPSOLAAnalysisBase::MeasureTransient(int n) noexcept
{
    const bool blocked = transientNow || transientBefore;
    // Both followers run over the n segment samples at the buffer start, and the larger of the two
    // strengths is returned.
    peak = highPass->ProcessPeak(mono, n);
    const float g = OnsetStrength(peak, lastPeak, 0.01f, blocked);
    lastPeak = peak;

    smoothPeak = lowPass->ProcessPeak(mono, n);
    const float f = OnsetStrength(smoothPeak, lastSmoothPeak, 0.1f, blocked);
    lastSmoothPeak = smoothPeak;
    return std::max(g, f);
}

void CPSOLAAnalysisBase::DropSegment() noexcept
{
    fill -= segmentLength;
    mono += segmentLength;
    currentPosition = nextPosition;
    lastDistance = segmentLength;
}

void CPSOLAAnalysisBase::MakeMonoRoom(int frames) noexcept
{
    // Copies only when the append would run past monoRoom; the fill unread samples then slide to
    // the base.
    if ((mono - monoBase.get()) + fill + frames <= monoRoom)
        return;
    std::memmove(monoBase, mono, sizeof(float) * static_cast<size_t>(fill));
    mono = monoBase.get();
}

void CPSOLAAnalysisBase::CommitSegment(float voicing, float transient, float uncertainty) noexcept
{
    float sumSquares = 0.0f;
    // Measured before DropSegment moves mono past the segment.
    vntfDotProduct(mono, mono, &sumSquares, segmentLength);
    const float energy = sumSquares / static_cast<float>(segmentLength);
    DropSegment();
    marks->AddMark(nextPosition, voicing, energy, transient, uncertainty,
                   static_cast<float>(period - previousLag));
    transientBefore = transientNow;
    // The flags shift along, so the next two segments see this one as blocking.
    transientNow = transient > kTransientMark;
}

int CPSOLAAnalysisBase::SkipStep() noexcept
{
    // Moves the position a whole step and records an unvoiced, zero-energy mark; the buffer is
    // left as it is.
    currentPosition += step;
    marks->AddMark(currentPosition, 0.0f, 0.0f, 0.0f, 0.0f);
    return kVntOk;
}

int CPSOLAAnalysisBase::Flush() noexcept
{
    const int64_t end = currentPosition + fill;
    // Padding stops at flushLength, or at monoSize if that is smaller, once fill reaches it.
    const int padTo = std::min(flushLength, monoSize);
    while (marks->GetLastPosition() < end)
    {
        if (fill >= padTo)
            break;
        MakeMonoRoom(padTo - fill);
        vntfSetZero(mono + fill, padTo - fill);
        fill = padTo;
        PlaceMarks(false);
    }
    // Marks at or past the stream end are removed and replaced by a single mark at end.
    while (marks->GetCount() > 0 && marks->GetLastPosition() >= end)
        marks->RemoveLast();
    const int64_t before = marks->GetLastPosition();
    marks->AddMark(end, 0.0f, 0.0f, 0.0f, 0.0f);

    // The stream now ends at the last mark: later input continues from there.
    currentPosition = nextPosition = end;
    fill = 0;
    // Example: end 1300 with the last kept mark at 1100 makes lastDistance 200.
    if (before >= 0 && end - before > 0)
        lastDistance = static_cast<int>(end - before);
    return kVntOk;
}
