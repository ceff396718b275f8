#pragma once
// Pitch tracker: estimates the fundamental of a mono signal block by block.
//
// The input is resampled to 11025 Hz and band-limited (CPTPreProcess) into a ring of 16384
// samples; every hopSize samples one CPTAnalysisNew runs on the last W = 1024 samples.
// Mode 0: N = 4096, hop 256 (23 ms); mode 1: N = 8192, hop 128 (11.6 ms).
// Latency: a result describes a window of 93 ms ending at the input of the call, delayed by
// the pre-processing. Not thread-safe: one thread drives it; only CreateInstance allocates.

#include "buffers/CRingBuffer.h"
#include "pitchtrack/CPTAnalysisNew.h"
#include "pitchtrack/CPTPreProcess.h"
#include "pitchtrack/PitchTrackResult.h"
#include "vntBlock.h"
#include "vntCreate.h"

class CPitchTrack
{
public:
    static constexpr int kMaxSamplesPerCall = 16384;
    static constexpr int kRingSize = 16384;
    static constexpr int kWindowLength = 1024;

    // Set-up; allocates. sampleRate >= 8000 (else 5000004), decimation >= 1 and mode 0 or 1
    // (else 5000003), 1000001 when memory runs out. *out is null on failure.
    [[nodiscard]] static int CreateInstance(CPitchTrack** out, int sampleRate, int decimation, int mode);
    // Deletes *p and nulls it; 5000003 when *p is null.
    static int DestroyInstance(CPitchTrack** p);
    virtual ~CPitchTrack() = default;

    // Audio thread. samples: count x decimation input samples, overwritten. Runs one analysis
    // per hop that became complete; *out then holds the last result (unchanged when none
    // was complete). 0; 5000003 for a count outside 0 .. 16384.
    int Process(float* samples, int count, PitchTrackResult* out) noexcept;
    // Input frames needed for the next hop.
    int GetNumOfInputFramesNeeded() const noexcept;
    // Back to the state after creation; allocates nothing.
    void Reset() noexcept;

    int GetFFTSize() const noexcept { return fftSize; }
    int GetHopSize() const noexcept { return hopSize; }
    float GetMaxRms() const noexcept { return maxRms; }
    const PitchTrackResult& GetResult() const noexcept { return result; }
    const CPTAnalysisNew& GetAnalysis() const noexcept { return *analysis; }

private:
    CPitchTrack(int fftSize, int hopSize) noexcept;
    int Init(int sampleRate, int decimation);
    void PrimeRing() noexcept;
    void AnalyseCompleteWindows(PitchTrackResult* out) noexcept;

    vntOwned<CPTPreProcess, &CPTPreProcess::DestroyInstance> preProcess;
    vntOwned<CPTAnalysisNew, &CPTAnalysisNew::DestroyInstance> analysis;
    vntOwned<CRingBuffer, &CRingBuffer::DestroyInstance> ring;
    int fftSize;
    int hopSize;
    int windowLength = kWindowLength;
    int decimation = 1;
    int chunk = 0; // input frames per pre-processing call: its output always fits the ring
    vntFloats frame;
    float maxRms = 0.0f;
    PitchTrackResult result;
};
