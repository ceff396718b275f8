#pragma once
// Light pitch-mark placer: marks at exact multiples of the tracked period.
//
// The channels are summed to mono and handed to the pitch tracker (mode 0) block by block;
// after each block, marks are added every T samples (T = rate / pitch, at most h; the last
// T while no pitch is known) up to the input position, the mark times accumulated in double
// precision. Each mark carries the tracker's voicing, RMS (as its energy) and uncertainty
// and T as its period hint. Nothing is buffered beyond the call.
// Rates: 8000 .. 256000 Hz (h = 1024, 2048, 4096 below 64000, 128000, 256000 Hz).
// Latency: the tracker's (one analysis window); marks are placed up to the input position.
// Memory: allocated at creation; Process allocates only through the mark list.
// Not thread-safe: one thread drives it.

#include "pitchtrack/CPitchTrack.h"
#include "pitchtrack/PitchTrackResult.h"
#include "psola/CPSOLAAnalysisIf.h"
#include "vntBlock.h"
#include "vntCreate.h"

class CPitchMarksIf;

class CPSOLAAnalysisRT final : public CPSOLAAnalysisIf
{
public:
    // Any thread; allocates. marks: not owned. 0; 5000003 for a missing list or a channel
    // count below 1; 5000004 for a rate outside 8000 .. 256000 Hz (no period range there);
    // 1000001 on allocation failure. *out is null on failure.
    [[nodiscard]] static int CreateInstance(CPSOLAAnalysisIf** out, CPitchMarksIf* marks,
                                            float sampleRate, int channels);

    ~CPSOLAAnalysisRT() override = default;

    void Reset() noexcept override;
    void ResetAt(int64_t position) noexcept override;
    int Process(const float* const* channels, int frames) noexcept override;
    // A mark with zero data one period (the last one, else the minimum distance) on.
    int SkipStep() noexcept override;
    // Ends the list with a mark at the input position.
    int Flush() noexcept override;
    int GetFreeSpace() const noexcept override { return capacity; }
    void SetActiveChannels(int count) noexcept override;

    int GetBlockSize() const noexcept { return blockSize; }
    int GetMinDistance() const noexcept { return minDistance; }
    double GetPeriod() const noexcept { return lastPeriod; }
    const PitchTrackResult& GetTrackResult() const noexcept { return trackResult; }

private:
    CPSOLAAnalysisRT(CPitchMarksIf* marks, float sampleRate, int channels) noexcept;
    int Init();
    void TrackAndMark(const float* const* input, int offset, int frames) noexcept;

    CPitchMarksIf* marks;
    int channels;       // made for
    int activeChannels; // summed
    float sampleRate;
    int blockSize = 0;
    int capacity = 0;
    int minDistance = 0;
    vntFloats mono;
    vntOwned<CPitchTrack, &CPitchTrack::DestroyInstance> tracker;
    PitchTrackResult trackResult;
    int64_t inputPosition = 0;
    double markTime = 0.0;
    double lastPeriod = 0.0;
};
