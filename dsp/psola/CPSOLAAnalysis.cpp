/*
 * Places pitch marks on a mono sum of the input, using correlation. CreateInstance checks the
 * arguments and hands other types, and tracked explicit block sizes, to other classes. Otherwise
 * the constructor derives block, window, period and search range from the mode and rate,
 * SizesValid rejects unusable sizes, and Init allocates the buffers, the correlator and the
 * filters. PlaceMarks runs from the base's Process and consumes one segment per mark while two
 * blocks are buffered.
 */
#include "psola/CPSOLAAnalysis.h"

#include <algorithm>
#include <new>

#include "pitchtrack/CPSOLAAnalysisRT.h"
#include "pitchtrack/CPSOLAAnalysisTracked.h"
#include "psola/CKKF.h"
#include "psola/CPitchMarksIf.h"
#include "psola/PlacerSupport.h"
#include "vector/VectorOps.h"
#include "vntCreate.h"
#include "vntResult.h"

namespace
{
constexpr int kSizeClasses = 5;
constexpr int kMinDistance[kSizeClasses] = {64, 128, 256, 512, 1024};
constexpr int kBlock[kSizeClasses] = {256, 512, 1024, 2048, 4096};

constexpr float kQuietPeak = 0.02f;
constexpr float kVoicedDb = 12.0f;
constexpr int kSmallestWindow = 16;
} // namespace

CPSOLAAnalysis::CPSOLAAnalysis(CPitchMarksIf* marks, float sampleRate, int mode, int channels,
                               int givenCapacity)
    : CPSOLAAnalysisBase(marks, sampleRate, channels)
{
    const int r = SizeClass(sampleRate);
    minDistance = kMinDistance[r]; // no tracker in this build of the placer
    if (mode == -1)
    {
        // Mode -1 at 44100 Hz (class 1) gives block 512, step 256, window 512, search range 256
        // and minimum distance 128.
        blockSize = kBlock[r];
        step = blockSize / 2;
        window = blockSize;
        searchRange = blockSize / 2;
        minDistance = blockSize / 4;
    }
    else if (mode == 0)
    {
        // Mode 0 at 44100 Hz gives block 768, with the minimum distance equal to the block.
        blockSize = kBlock[r] * 3 / 2;
        window = blockSize;
        searchRange = blockSize / 2;
        minDistance = blockSize;
    }
    else if (mode > 0)
    {
        UseModeBlock(mode);
    }
    period = blockSize / 2;
    quarter = blockSize / 4;
    // A buffer smaller than two blocks could never place a mark: it holds at least that.
    FinishSizes(givenCapacity, 2);
}

bool CPSOLAAnalysis::SizesValid() const noexcept
{
    // An explicit mode that gives a window below 16 samples fails here, for example mode 8 at
    // 44100 Hz.
    return window >= kSmallestWindow && blockSize <= (1 << 24);
}

void CPSOLAAnalysis::Init()
{
    AllocateBuffers();
    if (vntCreateInto(correlator, &vntSPAdapter::CKKF::CreateInstance, 2 * blockSize) != kVntOk ||
        !CreateFilters())
        throw std::bad_alloc();
}

int CPSOLAAnalysis::CreateInstance(CPSOLAAnalysisIf** out, CPitchMarksIf* marks, float sampleRate,
                                   int mode, int channels, bool tracking, int type, int capacity)
{
    if (out == nullptr)
        return kVntInvalidArgument;
    *out = nullptr;
    // Written as !(rate > 0) so that a NaN rate is refused as well.
    if (!marks || !(sampleRate > 0.0f) || sampleRate >= 512000.0f || channels < 1)
        return kVntInvalidArgument;
    if (type != 1)
        return CPSOLAAnalysisRT::CreateInstance(out, marks, sampleRate, channels);
    if (mode < -1 || capacity < 0)
        return kVntInvalidArgument;
    // The tracker steers only explicit block sizes; modes -1 and 0 run without it.
    if (tracking && mode > 0)
        return CPSOLAAnalysisTracked::CreateInstance(out, marks, sampleRate, mode, channels, capacity);
    vntfInitVectorOps(-1);
    return vntCreate(out, new (std::nothrow) CPSOLAAnalysis(marks, sampleRate, mode, channels, capacity),
                     [marks](CPSOLAAnalysis& object) {
                         if (!object.SizesValid())
                             return static_cast<int>(kVntInvalidArgument);
                         object.Init();
                         // Runs only after the sizes pass; the result of starting the mark list
                         // becomes the return value.
                         return StartMarkList(marks);
                     });
}

int CPSOLAAnalysis::DestroyInstance(CPSOLAAnalysisIf** p)
{
    return vntDestroy(p);
}

void CPSOLAAnalysis::PlaceMarks(bool) noexcept
{
    while (fill >= 2 * blockSize)
    {
        float voicing = kVoicedDb;
        if (fill < window)
            return;
        nextPosition = currentPosition + period;
        // A silent window keeps lag 0, so its segment is exactly one nominal period long.
        const int chosen = WindowSilent() ? 0 : ChooseLag(correlator.get());
        lag = previousLag = chosen;
        nextPosition -= lag;

        // segmentLength = period - lag. With period 256, lag 20 gives 236 and lag -30 gives 286.
        segmentLength = static_cast<int>(nextPosition - currentPosition);
        if (nextPosition - marks->GetLastPosition() < minDistance / 4)
        {
            // Too close to the last mark: repeat the previous distance instead.
            nextPosition = currentPosition + lastDistance;
            segmentLength = lastDistance;
            // For large blocks, window, period and search range are also restored from the block.
            // previousLag is set so that period - previousLag equals the repeated distance.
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

        const float transient = MeasureTransient(segmentLength);
        // smoothPeak has just been updated by MeasureTransient, so quietness is judged on this
        // segment.
        if (smoothPeak < kQuietPeak)
            voicing = 0.0f;
        CommitSegment(voicing, transient, 0.0f);
    }
}
