#pragma once
// Pitch-synchronous analysis: places pitch marks one local period apart.
//
// The channels are summed to mono. For each new mark the segment at the last mark is
// cross-correlated with the segment one nominal period later; the best-matching lag inside
// the search range makes the new segment one local period long. Each mark gets the segment's
// energy, an onset strength from a high-pass and a low-pass peak follower, and a voicing value
// (12 dB, 0 in quiet segments). Positions are absolute stream positions (64-bit).
//
// Latency: a mark is placed once 2h samples (h = correlation block) are buffered.
// Memory: everything is allocated at creation; Process allocates only through the mark list
// when the owner has not reserved it (see CPitchMarks). Not thread-safe: one thread drives it.

#include "psola/CPSOLAAnalysisIf.h"

class CPitchMarksIf;
class CSimpleFIRFilter;
class CSimpleIIRFilter;
namespace vntSPAdapter
{
class CKKF;
}

class CPSOLAAnalysis final : public CPSOLAAnalysisIf
{
public:
    // Any thread; allocates. marks: not owned, must outlive the object. sampleRate: 0 <
    // rate < 512000. mode: -1 (block by rate), 0 (1.5 x that block) or n > 0 (block n x k).
    // type 1 builds this class. capacity: mono buffer size, 0 for the default by rate; never
    // less than two correlation blocks.
    // 0; 5000003 for bad arguments (also for tracking and other types, not available here);
    // 1000001 on allocation failure. *out is null on failure.
    [[nodiscard]] static int CreateInstance(CPSOLAAnalysisIf** out, CPitchMarksIf* marks,
                                            float sampleRate, int mode, int channels,
                                            bool tracking, int type, int capacity);
    static int DestroyInstance(CPSOLAAnalysisIf** p);

    ~CPSOLAAnalysis() override;

    void Reset() noexcept override;
    void ResetAt(int64_t position) noexcept override;
    int Process(const float* const* channels, int frames) noexcept override;
    int SkipStep() noexcept override;
    int Flush() noexcept override;
    int GetFreeSpace() const noexcept override { return capacity - fill; }

    int GetBlockSize() const noexcept { return blockSize; }
    int GetWindow() const noexcept { return window; }
    int GetPeriod() const noexcept { return period; }
    int GetSearchRange() const noexcept { return searchRange; }
    int GetMinDistance() const noexcept { return minDistance; }
    int GetStep() const noexcept { return step; }
    int GetFlushLength() const noexcept { return flushLength; }
    int GetCapacity() const noexcept { return capacity; }
    int GetLastLag() const noexcept { return lag; }

private:
    CPSOLAAnalysis(CPitchMarksIf* marks, float sampleRate, int mode, int channels, int capacity);
    bool SizesValid() const noexcept;
    void Init();

    // Stages of Process.
    void AppendInput(const float* const* channels, int offset, int frames) noexcept;
    void PlaceMarks() noexcept;
    int ChooseLag() noexcept;
    float MeasureTransient(const float* segment, int n) noexcept;
    void CommitSegment(float voicing, float transient) noexcept;

    CPitchMarksIf* marks;
    int channels;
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

    float* mono = nullptr;
    float* filtered = nullptr;
    float peak = 0.0f, smoothPeak = 0.0f, lastPeak = 0.0f, lastSmoothPeak = 0.0f;
    bool transientNow = false;
    bool transientBefore = false;

    vntSPAdapter::CKKF* correlator = nullptr;
    CSimpleFIRFilter* highPass = nullptr;
    CSimpleIIRFilter* lowPass = nullptr;
};
