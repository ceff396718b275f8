#pragma once
// Shared state and stages of the buffered pitch-mark placers (CPSOLAAnalysis and
// CPSOLAAnalysisTracked): the mono buffer the channels are summed into, the sizes by rate
// class, the cross-correlation lag search, the onset measurement, committing a segment as a
// mark, SkipStep and Flush. A derived placer decides where the next mark goes (PlaceMarks).
//
// Units: samples; positions are absolute stream positions (64-bit).
// Memory: AllocateBuffers and CreateFilters allocate at creation; the stages do not.
// Not thread-safe: one thread drives it.

#include "filters/CSimpleFIRFilter.h"
#include "filters/CSimpleIIRFilter.h"
#include "psola/CPSOLAAnalysisIf.h"
#include "vntBlock.h"
#include "vntCreate.h"

class CPitchMarksIf;
namespace vntSPAdapter
{
class CKKF;
}

class CPSOLAAnalysisBase : public CPSOLAAnalysisIf
{
public:
    ~CPSOLAAnalysisBase() override = default;

    void Reset() noexcept override;
    void ResetAt(int64_t position) noexcept override;
    int Process(const float* const* channels, int frames) noexcept override;
    int SkipStep() noexcept override;
    int Flush() noexcept override;
    int GetFreeSpace() const noexcept override { return capacity - fill; }
    void SetActiveChannels(int count) noexcept override;

    int GetBlockSize() const noexcept { return blockSize; }
    int GetWindow() const noexcept { return window; }
    int GetPeriod() const noexcept { return period; }
    int GetSearchRange() const noexcept { return searchRange; }
    int GetMinDistance() const noexcept { return minDistance; }
    int GetStep() const noexcept { return step; }
    int GetFlushLength() const noexcept { return flushLength; }
    int GetCapacity() const noexcept { return capacity; }
    int GetLastLag() const noexcept { return lag; }

protected:
    // Sets step and flush length by the rate class.
    CPSOLAAnalysisBase(CPitchMarksIf* marks, float sampleRate, int channels) noexcept;

    // Rate class 0 .. 4 (below 32, 64, 128, 256 kHz, above).
    static int SizeClass(float sampleRate) noexcept;
    // Block h = mode x k (k by rate class) with its window, period, quarter and search range.
    void UseModeBlock(int mode) noexcept;
    // Buffer size (given or by rate, at least minBlocks x h) and the sizes Reset returns to.
    void FinishSizes(int givenCapacity, int minBlocks) noexcept;
    // The mono buffer; throws std::bad_alloc.
    void AllocateBuffers();
    // The onset filters; false when one cannot be created.
    bool CreateFilters() noexcept;

    // Stages of Process; PlaceMarks places every mark the buffered input allows.
    virtual void AppendInput(const float* const* channels, int offset, int frames) noexcept;
    virtual void PlaceMarks(bool inputGiven) noexcept = 0;
    bool WindowSilent() const noexcept;
    int ChooseLag(vntSPAdapter::CKKF* correlator) const noexcept;
    float MeasureTransient(int n) noexcept;
    // Takes segmentLength samples off the buffer; the stream goes on at nextPosition.
    void DropSegment() noexcept;
    // Moves the buffered input back to the allocation's front when `frames` more would not
    // fit behind it.
    void MakeMonoRoom(int frames) noexcept;
    // As DropSegment, adding a mark at nextPosition with the segment's energy.
    void CommitSegment(float voicing, float transient, float uncertainty) noexcept;

    CPitchMarksIf* marks;
    int channels;       // made for
    int activeChannels; // summed
    float sampleRate;

    int blockSize = 0; // h
    int capacity = 0;
    int monoSize = 0; // allocation: capacity, at least flushLength
    int window = 0;
    int period = 0;
    int quarter = 0;
    int searchRange = 0;
    int minDistance = 0;
    int step = 0;
    int flushLength = 0;
    int savedWindow = 0, savedPeriod = 0, savedQuarter = 0, savedSearchRange = 0;

    int64_t currentPosition = 0;
    int64_t nextPosition = 0;
    int fill = 0;
    int lag = 0;
    int previousLag = 0;
    int lastDistance = 0;
    int segmentLength = 0;

    // The buffered input starts at mono, which slides forward through monoBase as segments
    // are taken off; it moves back only when new input would not fit behind it.
    vntFloats monoBase;
    float* mono = nullptr;
    int monoRoom = 0; // allocation: monoSize and the room to slide
    float peak = 0.0f, smoothPeak = 0.0f, lastPeak = 0.0f, lastSmoothPeak = 0.0f;
    bool transientNow = false;
    bool transientBefore = false;

    vntOwned<CSimpleFIRFilter, &CSimpleFIRFilter::DestroyInstance> highPass;
    vntOwned<CSimpleIIRFilter, &CSimpleIIRFilter::DestroyInstance> lowPass;
};
