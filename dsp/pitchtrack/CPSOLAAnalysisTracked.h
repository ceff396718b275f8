#pragma once
// Pitch-synchronous analysis steered by the pitch tracker: places pitch marks one tracked
// period apart, each at the best-matching lag of a cross-correlation around that period.
//
// The channels are summed to mono. The tracker (mode 1, 11.6 ms hops) runs ahead of the
// marks and sets the correlation window to two tracked periods, the nominal distance to one
// period and the search range to a sixteenth of it (an eighth when unvoiced); one of five
// correlators is chosen by the window. A voiced mark is snapped to the strongest sample
// near the expected distance. Marks carry the segment's energy, an onset strength, the
// tracker's voicing and uncertainty and the period hint. Positions are absolute (64-bit).
//
// Latency: a mark is placed once 2h samples (h = correlation block) and period + window
// samples are buffered and the tracker has seen h samples beyond its hop.
// Memory: everything is allocated at creation; Process allocates only through the mark list.
// Not thread-safe: one thread drives it.

#include "pitchtrack/CPitchTrack.h"
#include "pitchtrack/PitchTrackResult.h"
#include "psola/CKKF.h"
#include "psola/CPSOLAAnalysisBase.h"

class CPSOLAAnalysisTracked final : public CPSOLAAnalysisBase
{
public:
    static constexpr int kCorrelators = 5;

    // Any thread; allocates. marks: not owned. sampleRate: 8000 .. 512000 (5000004 below
    // 8000, 5000003 from 512000). mode: n > 0, block h = n x k (k = 1, 1, 2, 4, 8 by rate
    // class), at least 32. capacity: mono buffer, 0 for the default by rate; never less than 3h.
    // 0; 5000003 for bad arguments; 1000001 on allocation failure. *out null on failure.
    [[nodiscard]] static int CreateInstance(CPSOLAAnalysisIf** out, CPitchMarksIf* marks,
                                            float sampleRate, int mode, int channels, int capacity);

    ~CPSOLAAnalysisTracked() override = default;

    void ResetAt(int64_t position) noexcept override;
    int Flush() noexcept override;
    int GetFreeSpace() const noexcept override;

    float GetTrackedPeriod() const noexcept { return trackedPeriod; }
    const PitchTrackResult& GetTrackResult() const noexcept { return trackResult; }

private:
    CPSOLAAnalysisTracked(CPitchMarksIf* marks, float sampleRate, int mode, int channels, int capacity);
    bool SizesValid() const noexcept;
    int Init();

    // Stages of Process.
    void AppendInput(const float* const* channels, int offset, int frames) noexcept override;
    void PlaceMarks(bool inputGiven) noexcept override;
    bool FeedTracker(bool inputGiven) noexcept;
    void ApplyPeriod(float T, float searchFactor) noexcept;
    vntSPAdapter::CKKF* CorrelatorForWindow() const noexcept;
    int RefineLag(int chosen) const noexcept;

    vntOwned<vntSPAdapter::CKKF, &vntSPAdapter::CKKF::DestroyInstance> correlators[kCorrelators];

    vntOwned<CPitchTrack, &CPitchTrack::DestroyInstance> tracker;
    vntFloats trackerInput; // capacity samples not yet given to the tracker
    int trackerFill = 0;
    int64_t trackedPosition = 0;
    int framesPerHop = 0;
    float trackedPeriod = 0.0f;
    PitchTrackResult trackResult;
};
