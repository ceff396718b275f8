/*
 * Places pitch marks one tracked period apart over a mono mix of the input. CreateInstance checks
 * the arguments, the constructor sizes block, buffer and minimum distance by rate class, and Init
 * allocates the mono buffer and the tracker before the mark list is started. Process cuts the
 * input into pieces for TrackAndMark, which advances inputPosition and then steps markTime by the
 * period until it would pass that position. SkipStep and Flush move markTime without analysis.
 */
#include "pitchtrack/CPSOLAAnalysisRT.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "pitchtrack/CPitchTrack.h"
#include "psola/CPitchMarksIf.h"
#include "psola/PlacerSupport.h"
#include "vector/VectorOps.h"
#include "vntCreate.h"
#include "vntResult.h"

namespace
{
constexpr int kTrackerMode = 0;
} // namespace

CPSOLAAnalysisRT::CPSOLAAnalysisRT(CPitchMarksIf* marks, float sampleRate, int channels) noexcept
    : marks(marks), channels(channels), activeChannels(channels), sampleRate(sampleRate)
{
    // Rate class 0 below 64000 Hz, 1 below 128000 Hz, else 2: 96000 Hz gives blockSize 2048,
    // capacity 16384 and minDistance 64.
    const int r = sampleRate < 64000.0f ? 0 : (sampleRate < 128000.0f ? 1 : 2);
    blockSize = 1024 << r;
    capacity = 8192 << r;
    minDistance = 32 << r;
}

int CPSOLAAnalysisRT::CreateInstance(CPSOLAAnalysisIf** out, CPitchMarksIf* marks, float sampleRate,
                                     int channels)
{
    if (out == nullptr)
        return kVntInvalidArgument;
    *out = nullptr;
    if (!marks || channels < 1)
        return kVntInvalidArgument;
    // Written as a negation so that a NaN rate, for which both comparisons are false, is rejected
    // too.
    if (!(sampleRate >= 8000.0f && sampleRate < 256000.0f))
        return kVntSampleRateOutOfRange;
    vntfInitVectorOps(-1);
    return vntCreate(out, new (std::nothrow) CPSOLAAnalysisRT(marks, sampleRate, channels),
                     [marks](CPSOLAAnalysisRT& object) {
                         const int result = object.Init();
                         return result != kVntOk ? result : StartMarkList(marks);
                     });
}

int CPSOLAAnalysisRT::Init()
{
    vntAllocateZeroed(mono, capacity);
    return vntCreateInto(tracker, &CPitchTrack::CreateInstance, static_cast<int>(sampleRate), 1, kTrackerMode);
}

void CPSOLAAnalysisRT::Reset() noexcept
{
    ResetAt(0);
}

void CPSOLAAnalysisRT::ResetAt(int64_t position) noexcept
{
    tracker->Reset();
    trackResult = PitchTrackResult{};
    inputPosition = position;
    markTime = static_cast<double>(position);
    lastPeriod = 0.0;
    marks->Clear();
    // The list is left holding one zero-data mark at the position, and the first block's marks
    // step on from it.
    marks->AddMark(position, 0.0f, 0.0f, 0.0f, 0.0f);
}

int CPSOLAAnalysisRT::Process(const float* const* input, int frames) noexcept
{
    if (!input || frames <= 0)
        return kVntOk;
    // Blocks beyond the mono buffer or the tracker's call size go piece by piece.
    const int most = std::min(capacity, CPitchTrack::kMaxSamplesPerCall);
    for (int done = 0; done < frames;)
    {
        // If the tracker takes at least 8192 samples per call, 20000 frames at capacity 8192 run
        // as 8192, 8192 and 3616.
        const int n = std::min(most, frames - done);
        TrackAndMark(input, done, n);
        done += n;
    }
    return kVntOk;
}

void CPSOLAAnalysisRT::SetActiveChannels(int count) noexcept
{
    activeChannels = std::clamp(count, 1, channels);
}

void CPSOLAAnalysisRT::TrackAndMark(const float* const* input, int offset, int frames) noexcept
{
    MixToMono(mono, input, activeChannels, offset, frames);
    inputPosition += frames;
    tracker->Process(mono, frames, &trackResult);

    double T = lastPeriod > 0.0 ? lastPeriod : static_cast<double>(minDistance);
    if (trackResult.pitchHz > 0.0f)
        T = std::min(static_cast<double>(sampleRate) / trackResult.pitchHz, static_cast<double>(blockSize));
    T = std::max(T, 1.0);
    lastPeriod = T;
    // Rounding happens only when a mark is added, so fractions of a sample do not drift. From 0
    // with T = 200.45 and position 1024 the marks land at 200, 401, 601, 802 and 1002, and 1202.7
    // ends the loop.
    while (markTime + T <= static_cast<double>(inputPosition))
    {
        markTime += T;
        marks->AddMark(static_cast<int64_t>(std::llround(markTime)), trackResult.voicingDb, trackResult.rms,
                       0.0f, trackResult.uncertainty, static_cast<float>(T));
    }
}

int CPSOLAAnalysisRT::SkipStep() noexcept
{
    markTime += lastPeriod > 0.0 ? lastPeriod : static_cast<double>(minDistance);
    marks->AddMark(static_cast<int64_t>(std::llround(markTime)), 0.0f, 0.0f, 0.0f, 0.0f);
    return kVntOk;
}

int CPSOLAAnalysisRT::Flush() noexcept
{
    // A closing mark is added only if the list does not already reach the position; markTime
    // restarts there.
    if (marks->GetLastPosition() < inputPosition)
        marks->AddMark(inputPosition, 0.0f, 0.0f, 0.0f, 0.0f);
    markTime = static_cast<double>(inputPosition);
    return kVntOk;
}
