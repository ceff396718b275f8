#include "psola/CPSOLAAnalysis.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "filters/CSimpleFIRFilter.h"
#include "filters/CSimpleIIRFilter.h"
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
constexpr int kMinDistance[kSizeClasses] = {64, 128, 256, 512, 1024};
constexpr int kBlock[kSizeClasses] = {256, 512, 1024, 2048, 4096};

constexpr float kSilence = 1e-24f;
constexpr float kTransientMark = 0.7f;
constexpr float kQuietPeak = 0.02f;
constexpr float kVoicedDb = 12.0f;
constexpr int kSmallestWindow = 16;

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

// Onset strength of a peak rising from lastPeak; 0 when it does not rise past the threshold
// or when one of the two previous marks was already an onset.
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

CPSOLAAnalysis::CPSOLAAnalysis(CPitchMarksIf* marks, float sampleRate, int mode, int channels,
                               int givenCapacity)
    : marks(marks), channels(channels), sampleRate(sampleRate)
{
    const int r = SizeClass(sampleRate);
    step = kStep[r];
    flushLength = kFlushLength[r];
    minDistance = kMinDistance[r]; // no tracker in this build of the placer
    if (mode == -1)
    {
        blockSize = kBlock[r];
        step = blockSize / 2;
        window = blockSize;
        searchRange = blockSize / 2;
        minDistance = blockSize / 4;
    }
    else if (mode == 0)
    {
        blockSize = kBlock[r] * 3 / 2;
        window = blockSize;
        searchRange = blockSize / 2;
        minDistance = blockSize;
    }
    else if (mode > 0)
    {
        blockSize = mode * kMultiplier[r];
        window = blockSize;
        const int q = blockSize / 4;
        searchRange = mode < 512 ? q / 2 : (mode < 1024 ? q / 4 : q);
    }
    period = blockSize / 2;
    quarter = blockSize / 4;
    // A buffer smaller than two blocks could never place a mark: it holds at least that.
    capacity = std::max(givenCapacity > 0 ? givenCapacity : kCapacity[r], 2 * blockSize);
    monoSize = std::max(capacity, flushLength);
    savedWindow = window;
    savedPeriod = period;
    savedQuarter = quarter;
    savedSearchRange = searchRange;
    lastDistance = period;
}

bool CPSOLAAnalysis::SizesValid() const noexcept
{
    return window >= kSmallestWindow && blockSize <= (1 << 24);
}

void CPSOLAAnalysis::Init()
{
    mono = vntfAllocate(monoSize);
    vntfSetZero(mono, monoSize);
    filtered = vntfAllocate(4 * blockSize);
    vntfSetZero(filtered, 4 * blockSize);
    if (vntSPAdapter::CKKF::CreateInstance(&correlator, 2 * blockSize) != kVntOk ||
        CSimpleFIRFilter::CreateInstance(&highPass, -0.5f) != kVntOk ||
        CSimpleIIRFilter::CreateInstance(&lowPass, -0.9f) != kVntOk)
        throw std::bad_alloc();
}

int CPSOLAAnalysis::CreateInstance(CPSOLAAnalysisIf** out, CPitchMarksIf* marks, float sampleRate,
                                   int mode, int channels, bool tracking, int type, int capacity)
{
    *out = nullptr;
    if (!marks || !(sampleRate > 0.0f) || sampleRate >= 512000.0f || channels < 1 || mode < -1 ||
        capacity < 0 || tracking || type != 1)
        return kVntInvalidArgument;
    vntfInitVectorOps(-1);
    auto* object = new (std::nothrow) CPSOLAAnalysis(marks, sampleRate, mode, channels, capacity);
    if (!object)
        return kVntOutOfMemory;
    if (!object->SizesValid())
    {
        delete object;
        return kVntInvalidArgument;
    }
    try
    {
        object->Init();
    }
    catch (const std::bad_alloc&)
    {
        delete object;
        return kVntOutOfMemory;
    }
    if (marks->GetCount() == 0 && marks->AddMark(0, 0.0f, 0.0f, 0.0f, 0.0f) != kVntOk)
    {
        delete object;
        return kVntOutOfMemory;
    }
    *out = object;
    return kVntOk;
}

int CPSOLAAnalysis::DestroyInstance(CPSOLAAnalysisIf** p)
{
    if (!p || !*p)
        return kVntInvalidArgument;
    delete *p;
    *p = nullptr;
    return kVntOk;
}

CPSOLAAnalysis::~CPSOLAAnalysis()
{
    vntfFree(&mono);
    vntfFree(&filtered);
    vntSPAdapter::CKKF::DestroyInstance(&correlator);
    CSimpleFIRFilter::DestroyInstance(&highPass);
    CSimpleIIRFilter::DestroyInstance(&lowPass);
}

void CPSOLAAnalysis::Reset() noexcept
{
    ResetAt(0);
}

void CPSOLAAnalysis::ResetAt(int64_t position) noexcept
{
    window = savedWindow;
    period = savedPeriod;
    quarter = savedQuarter;
    searchRange = savedSearchRange;
    lastDistance = period;
    currentPosition = nextPosition = position;
    fill = 0;
    lag = previousLag = 0;
    segmentLength = 0;
    peak = smoothPeak = lastPeak = lastSmoothPeak = 0.0f;
    transientNow = transientBefore = false;
    highPass->Reset();
    lowPass->Reset();
    vntfSetZero(mono, monoSize);
    marks->Clear();
    marks->AddMark(position, 0.0f, 0.0f, 0.0f, 0.0f);
}

int CPSOLAAnalysis::Process(const float* const* input, int frames) noexcept
{
    if (!input || frames <= 0)
    {
        PlaceMarks();
        return kVntOk;
    }
    // A block larger than the free room is taken in pieces, placing marks in between, so the
    // buffer never overflows and no input is lost.
    int done = 0;
    while (done < frames)
    {
        const int n = std::min(capacity - fill, frames - done);
        if (n <= 0)
            break;
        AppendInput(input, done, n);
        done += n;
        PlaceMarks();
    }
    return kVntOk;
}

void CPSOLAAnalysis::AppendInput(const float* const* input, int offset, int frames) noexcept
{
    float* dst = mono + fill;
    std::memcpy(dst, input[0] + offset, sizeof(float) * static_cast<size_t>(frames));
    for (int c = 1; c < channels; ++c)
        vntfAdd(dst, input[c] + offset, frames);
    fill += frames;
}

void CPSOLAAnalysis::PlaceMarks() noexcept
{
    while (fill >= 2 * blockSize)
    {
        float voicing = kVoicedDb;
        if (fill < window)
            return;
        nextPosition = currentPosition + period;
        const int chosen = PeakMagnitude(mono, window) < kSilence ? 0 : ChooseLag();
        lag = previousLag = chosen;
        nextPosition -= lag;

        segmentLength = static_cast<int>(nextPosition - currentPosition);
        if (nextPosition - marks->GetLastPosition() < minDistance / 4)
        {
            // Too close to the last mark: repeat the previous distance instead.
            nextPosition = currentPosition + lastDistance;
            segmentLength = lastDistance;
            if (blockSize >= 1024)
            {
                window = blockSize;
                period = blockSize / 2;
                quarter = blockSize / 4;
                searchRange = blockSize / 2;
                previousLag = blockSize / 2 - lastDistance;
            }
        }
        if (segmentLength <= 0 || fill < segmentLength)
            return;

        const float transient = MeasureTransient(mono, segmentLength);
        if (smoothPeak < kQuietPeak)
            voicing = 0.0f;
        CommitSegment(voicing, transient);
    }
}

int CPSOLAAnalysis::ChooseLag() noexcept
{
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

float CPSOLAAnalysis::MeasureTransient(const float* segment, int n) noexcept
{
    const bool blocked = transientNow || transientBefore;
    highPass->Process(segment, filtered, n);
    peak = PeakMagnitude(filtered, n);
    const float g = OnsetStrength(peak, lastPeak, 0.01f, blocked);
    lastPeak = peak;

    lowPass->Process(segment, filtered, n);
    smoothPeak = PeakMagnitude(filtered, n);
    const float f = OnsetStrength(smoothPeak, lastSmoothPeak, 0.1f, blocked);
    lastSmoothPeak = smoothPeak;
    return std::max(g, f);
}

void CPSOLAAnalysis::CommitSegment(float voicing, float transient) noexcept
{
    float sumSquares = 0.0f;
    vntfDotProduct(mono, mono, &sumSquares, segmentLength);
    const float energy = sumSquares / static_cast<float>(segmentLength);

    fill -= segmentLength;
    std::memmove(mono, mono + segmentLength, sizeof(float) * static_cast<size_t>(fill));
    marks->AddMark(nextPosition, voicing, energy, transient, 0.0f,
                   static_cast<float>(period - previousLag));
    currentPosition = nextPosition;
    lastDistance = segmentLength;
    transientBefore = transientNow;
    transientNow = transient > kTransientMark;
}

int CPSOLAAnalysis::SkipStep() noexcept
{
    currentPosition += step;
    marks->AddMark(currentPosition, 0.0f, 0.0f, 0.0f, 0.0f);
    return kVntOk;
}

int CPSOLAAnalysis::Flush() noexcept
{
    const int64_t end = currentPosition + fill;
    const int padTo = std::min(flushLength, monoSize);
    while (marks->GetLastPosition() < end)
    {
        if (fill >= padTo)
            break;
        vntfSetZero(mono + fill, padTo - fill);
        fill = padTo;
        PlaceMarks();
    }
    while (marks->GetCount() > 0 && marks->GetLastPosition() >= end)
        marks->RemoveLast();
    const int64_t before = marks->GetLastPosition();
    marks->AddMark(end, 0.0f, 0.0f, 0.0f, 0.0f);

    // The stream now ends at the last mark: later input continues from there.
    currentPosition = nextPosition = end;
    fill = 0;
    if (before >= 0 && end - before > 0)
        lastDistance = static_cast<int>(end - before);
    return kVntOk;
}
