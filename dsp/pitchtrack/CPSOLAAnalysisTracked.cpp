#include "pitchtrack/CPSOLAAnalysisTracked.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "filters/CSimpleFIRFilter.h"
#include "filters/CSimpleIIRFilter.h"
#include "pitchtrack/CPTPreProcess.h"
#include "pitchtrack/CPitchTrack.h"
#include "psola/CKKF.h"
#include "psola/CPitchMarksIf.h"
#include "vector/VectorOps.h"
#include "vntResult.h"

namespace
{
constexpr int kSizeClasses = 5;
constexpr int kStep[kSizeClasses] = {512, 1024, 2048, 4096, 8192};
constexpr int kCapacity[kSizeClasses] = {16384, 32768, 65536, 131072, 262144};
constexpr int kFlushLength[kSizeClasses] = {4096, 8192, 16384, 32768, 65536};
constexpr int kMultiplier[kSizeClasses] = {1, 1, 2, 4, 8};
constexpr int kMinDistance[kSizeClasses] = {16, 32, 64, 128, 256};
constexpr int kTrackerMode = 1;
constexpr int kTrackerHop = 128; // samples at 11025 Hz in mode 1
constexpr int kSmallestBlock = 32;

constexpr float kSilence = 1e-24f;
constexpr float kTransientMark = 0.7f;
constexpr float kVoicedSearch = 0.0625f;
constexpr float kUnvoicedSearch = 0.125f;

int SizeClass(float sampleRate)
{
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

// Onset strength of a peak rising from lastPeak; 0 unless it rises past the threshold and
// neither of the two previous marks was an onset.
float OnsetStrength(float peak, float lastPeak, float threshold, bool blocked)
{
    if (blocked || !(peak > lastPeak) || !(peak > threshold))
        return 0.0f;
    const double e = 1e-31;
    const double p = peak, q = lastPeak;
    return static_cast<float>(std::tanh(((p + e) / (q + e) * (p - q) + e) / (q + p + e)));
}

float PeakMagnitude(const float* x, int n)
{
    float m = 0.0f;
    for (int i = 0; i < n; ++i)
        m = std::max(m, std::fabs(x[i]));
    return m;
}
} // namespace

CPSOLAAnalysisTracked::CPSOLAAnalysisTracked(CPitchMarksIf* marks, float sampleRate, int mode,
                                             int channels, int givenCapacity)
    : marks(marks), channels(channels), sampleRate(sampleRate)
{
    const int r = SizeClass(sampleRate);
    step = kStep[r];
    flushLength = kFlushLength[r];
    minDistance = kMinDistance[r];
    blockSize = mode * kMultiplier[r];
    window = blockSize;
    period = blockSize / 2;
    quarter = blockSize / 4;
    searchRange = mode < 512 ? quarter / 2 : (mode < 1024 ? quarter / 4 : quarter);
    // The widest window (2h) is correlated with the samples one period (h) later.
    capacity = std::max(givenCapacity > 0 ? givenCapacity : kCapacity[r], 3 * blockSize);
    monoSize = std::max(capacity, flushLength);
    savedWindow = window;
    savedPeriod = period;
    savedQuarter = quarter;
    savedSearchRange = searchRange;
    lastDistance = period;
    trackedPeriod = static_cast<float>(flushLength) / (2.0f * blockSize);
    framesPerHop = static_cast<int>(std::ceil(kTrackerHop * static_cast<double>(sampleRate) /
                                              CPTPreProcess::kInternalRate));
}

bool CPSOLAAnalysisTracked::SizesValid() const noexcept
{
    return blockSize >= kSmallestBlock && blockSize <= (1 << 22);
}

int CPSOLAAnalysisTracked::Init()
{
    mono = vntfAllocate(monoSize);
    vntfSetZero(mono, monoSize);
    filtered = vntfAllocate(4 * blockSize);
    vntfSetZero(filtered, 4 * blockSize);
    trackerInput = vntfAllocate(capacity);
    vntfSetZero(trackerInput, capacity);
    for (int i = 0; i < kCorrelators; ++i)
    {
        // Sizes h / 4 .. 4h: twice the longest window each one serves.
        const int size = std::max(4, ((blockSize << i) / 4 + 1) & ~1);
        if (vntSPAdapter::CKKF::CreateInstance(&correlators[i], size) != kVntOk)
            return kVntOutOfMemory;
    }
    const int result = CPitchTrack::CreateInstance(&tracker, static_cast<int>(sampleRate), 1, kTrackerMode);
    if (result != kVntOk)
        return result;
    if (CSimpleFIRFilter::CreateInstance(&highPass, -0.5f) != kVntOk ||
        CSimpleIIRFilter::CreateInstance(&lowPass, -0.9f) != kVntOk)
        return kVntOutOfMemory;
    return kVntOk;
}

int CPSOLAAnalysisTracked::CreateInstance(CPSOLAAnalysisIf** out, CPitchMarksIf* marks,
                                          float sampleRate, int mode, int channels, int capacity)
{
    *out = nullptr;
    if (!marks || !(sampleRate > 0.0f) || sampleRate >= 512000.0f || channels < 1 || mode < 1 ||
        capacity < 0)
        return kVntInvalidArgument;
    if (sampleRate < 8000.0f)
        return kVntSampleRateOutOfRange;
    vntfInitVectorOps(-1);
    auto* object = new (std::nothrow) CPSOLAAnalysisTracked(marks, sampleRate, mode, channels, capacity);
    if (!object)
        return kVntOutOfMemory;
    int result = kVntInvalidArgument;
    if (object->SizesValid())
    {
        try
        {
            result = object->Init();
        }
        catch (const std::bad_alloc&)
        {
            result = kVntOutOfMemory;
        }
    }
    if (result == kVntOk && marks->GetCount() == 0 && marks->AddMark(0, 0.0f, 0.0f, 0.0f, 0.0f) != kVntOk)
        result = kVntOutOfMemory;
    if (result != kVntOk)
    {
        delete object;
        return result;
    }
    *out = object;
    return kVntOk;
}

CPSOLAAnalysisTracked::~CPSOLAAnalysisTracked()
{
    vntfFree(&mono);
    vntfFree(&filtered);
    vntfFree(&trackerInput);
    for (vntSPAdapter::CKKF*& c : correlators)
        if (c)
            vntSPAdapter::CKKF::DestroyInstance(&c);
    if (tracker)
        CPitchTrack::DestroyInstance(&tracker);
    if (highPass)
        CSimpleFIRFilter::DestroyInstance(&highPass);
    if (lowPass)
        CSimpleIIRFilter::DestroyInstance(&lowPass);
}

int CPSOLAAnalysisTracked::GetFreeSpace() const noexcept
{
    return capacity - std::max(fill, trackerFill);
}

void CPSOLAAnalysisTracked::Reset() noexcept
{
    ResetAt(0);
}

void CPSOLAAnalysisTracked::ResetAt(int64_t position) noexcept
{
    window = savedWindow;
    period = savedPeriod;
    quarter = savedQuarter;
    searchRange = savedSearchRange;
    lastDistance = period;
    currentPosition = nextPosition = trackedPosition = position;
    fill = trackerFill = 0;
    lag = previousLag = segmentLength = 0;
    lastPeak = lastSmoothPeak = 0.0f;
    transientNow = transientBefore = false;
    trackedPeriod = static_cast<float>(flushLength) / (2.0f * blockSize);
    trackResult = PitchTrackResult{};
    highPass->Reset();
    lowPass->Reset();
    tracker->Reset();
    vntfSetZero(mono, monoSize);
    vntfSetZero(trackerInput, capacity);
    marks->Clear();
    marks->AddMark(position, 0.0f, 0.0f, 0.0f, 0.0f);
}

int CPSOLAAnalysisTracked::Process(const float* const* input, int frames) noexcept
{
    if (!input || frames <= 0)
    {
        PlaceMarks(false);
        return kVntOk;
    }
    // Larger blocks are taken in pieces with marks placed in between, so neither buffer
    // overflows.
    for (int done = 0; done < frames;)
    {
        const int n = std::min(GetFreeSpace(), frames - done);
        if (n <= 0)
            break;
        AppendInput(input, done, n);
        done += n;
        PlaceMarks(true);
    }
    return kVntOk;
}

void CPSOLAAnalysisTracked::AppendInput(const float* const* input, int offset, int frames) noexcept
{
    float* dst = mono + fill;
    std::memcpy(dst, input[0] + offset, sizeof(float) * static_cast<size_t>(frames));
    for (int c = 1; c < channels; ++c)
        vntfAdd(dst, input[c] + offset, frames);
    std::memcpy(trackerInput + trackerFill, dst, sizeof(float) * static_cast<size_t>(frames));
    fill += frames;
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
        int chosen = PeakMagnitude(mono, window) < kSilence ? 0 : ChooseLag();
        if (trackResult.voicingDb != 0.0f && period - chosen > 4 * minDistance)
            chosen = RefineLag(chosen);
        lag = previousLag = chosen;
        nextPosition -= lag;
        segmentLength = static_cast<int>(nextPosition - currentPosition);
        if (segmentLength <= 0 || fill < segmentLength)
            return;
        if (nextPosition - marks->GetLastPosition() < minDistance / 4)
        {
            // Too close to the last mark: the samples go without a mark of their own.
            DropSegment();
            continue;
        }
        CommitSegment(MeasureTransient(segmentLength));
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
        if (trackerFill <= blockSize + framesPerHop)
        {
            starved = true;
            break;
        }
        tracker->Process(trackerInput, framesPerHop, &trackResult);
        const float T = trackResult.pitchHz > 0.0f
                            ? std::min(sampleRate / trackResult.pitchHz, 2.0f * blockSize)
                            : -1.0f;
        trackerFill -= framesPerHop;
        std::memmove(trackerInput, trackerInput + framesPerHop, sizeof(float) * static_cast<size_t>(trackerFill));
        trackedPosition += framesPerHop;
        trackedPeriod = T;
        ApplyPeriod(T, trackResult.voicingDb != 0.0f ? kVoicedSearch : kUnvoicedSearch);
    }
    if (starved && inputGiven)
        return false;
    if (period < 2 * minDistance)
        ApplyPeriod(std::max(trackedPeriod, 1.0f), kVoicedSearch);
    return true;
}

void CPSOLAAnalysisTracked::ApplyPeriod(float T, float searchFactor) noexcept
{
    const int h = blockSize;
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
    window = std::max(std::min(2 * t, 2 * h), 2 * minDistance);
    period = window / 2;
    quarter = window / 4;
    searchRange = std::min(quarter, std::max(static_cast<int>(T * searchFactor), minDistance / 4));
    previousLag = period - std::clamp(t, -period, period);
}

int CPSOLAAnalysisTracked::ChooseLag() noexcept
{
    int which = kCorrelators - 1;
    for (int i = 0; i < kCorrelators - 1; ++i)
        if (window <= (blockSize << i) / 8)
        {
            which = i;
            break;
        }
    vntSPAdapter::CKKF* correlator = correlators[which];
    const float* c = correlator->Process(mono, mono + period, window);
    const int u = correlator->Centre();
    const int m = searchRange;
    const int p = period;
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

    // Quantised so that lags of practically equal similarity resolve to the first one.
    int best = -1;
    double bestValue = 0.0;
    for (int i = lower; i <= upper; ++i)
    {
        const double v = std::floor(10000.0 * static_cast<double>(c[i]));
        if (v > bestValue)
        {
            bestValue = v;
            best = i;
        }
    }
    return best < 0 ? previousLag : best - u;
}

// Moves a voiced mark towards the strongest sample within half a period of where the lag
// puts it: onto it when it lies within 4 samples, else 2 samples its way.
int CPSOLAAnalysisTracked::RefineLag(int chosen) const noexcept
{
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
    if (offset < -4)
        refined = chosen + 2;
    else if (offset > 4)
        refined = chosen - 2;
    else
        refined = period - std::max(1, period - chosen + offset);
    return refined > -period && refined < period ? refined : chosen;
}

float CPSOLAAnalysisTracked::MeasureTransient(int n) noexcept
{
    const bool blocked = transientNow || transientBefore;
    highPass->Process(mono, filtered, n);
    const float peak = PeakMagnitude(filtered, n);
    const float g = OnsetStrength(peak, lastPeak, 0.01f, blocked);
    lastPeak = peak;

    lowPass->Process(mono, filtered, n);
    const float smoothPeak = PeakMagnitude(filtered, n);
    const float f = OnsetStrength(smoothPeak, lastSmoothPeak, 0.1f, blocked);
    lastSmoothPeak = smoothPeak;
    return std::max(g, f);
}

void CPSOLAAnalysisTracked::DropSegment() noexcept
{
    fill -= segmentLength;
    std::memmove(mono, mono + segmentLength, sizeof(float) * static_cast<size_t>(fill));
    currentPosition = nextPosition;
    lastDistance = segmentLength;
}

void CPSOLAAnalysisTracked::CommitSegment(float transient) noexcept
{
    float sumSquares = 0.0f;
    vntfDotProduct(mono, mono, &sumSquares, segmentLength);
    const float energy = sumSquares / static_cast<float>(segmentLength);
    const int64_t at = nextPosition;
    DropSegment();
    marks->AddMark(at, trackResult.voicingDb, energy, transient, trackResult.uncertainty,
                   static_cast<float>(period - previousLag));
    transientBefore = transientNow;
    transientNow = transient > kTransientMark;
}

int CPSOLAAnalysisTracked::SkipStep() noexcept
{
    currentPosition += step;
    marks->AddMark(currentPosition, 0.0f, 0.0f, 0.0f, 0.0f);
    return kVntOk;
}

int CPSOLAAnalysisTracked::Flush() noexcept
{
    const int64_t end = currentPosition + fill;
    const int padTo = std::min(flushLength, monoSize);
    while (marks->GetLastPosition() < end)
    {
        if (fill >= padTo)
            break;
        vntfSetZero(mono + fill, padTo - fill);
        fill = padTo;
        PlaceMarks(false);
    }
    while (marks->GetCount() > 0 && marks->GetLastPosition() >= end)
        marks->RemoveLast();
    const int64_t before = marks->GetLastPosition();
    marks->AddMark(end, 0.0f, 0.0f, 0.0f, 0.0f);

    // The stream now ends at the last mark: later input continues from there.
    currentPosition = nextPosition = trackedPosition = end;
    fill = trackerFill = 0;
    if (before >= 0 && end - before > 0)
        lastDistance = static_cast<int>(end - before);
    return kVntOk;
}
