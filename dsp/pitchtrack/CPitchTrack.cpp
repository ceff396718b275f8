/*
 * Estimates pitch from blocks of raw input. Process feeds the input to the pre-processor in chunks
 * sized so that one chunk's output fits in a quarter of the ring. After each chunk it analyses
 * every complete window, moving the read position one hop per analysis. State shared between calls
 * is the ring, the read position set by PrimeRing, the last result and maxRms. Reset restores all
 * of these, together with the pre-processor and analysis histories.
 */
#include "pitchtrack/CPitchTrack.h"

#include <algorithm>
#include <new>

#include "buffers/CRingBuffer.h"
#include "pitchtrack/CPTAnalysisNew.h"
#include "pitchtrack/CPTPreProcess.h"
#include "vector/VectorOps.h"
#include "vntCreate.h"
#include "vntResult.h"

namespace
{
constexpr int kMinSampleRate = 8000;
constexpr int kFFTSize[2] = {4096, 8192};
constexpr int kHopSize[2] = {256, 128};
} // namespace

CPitchTrack::CPitchTrack(int fftSize, int hopSize) noexcept : fftSize(fftSize), hopSize(hopSize) {}

int CPitchTrack::CreateInstance(CPitchTrack** out, int sampleRate, int decimation, int mode)
{
    if (out == nullptr)
        return kVntInvalidArgument;
    *out = nullptr;
    // The rate is checked first, so a low rate reports the rate error even when the mode is also
    // bad.
    if (sampleRate < kMinSampleRate)
        return kVntSampleRateOutOfRange;
    if ((mode != 0 && mode != 1) || decimation < 1)
        return kVntInvalidArgument;
    vntfInitVectorOps(-1);
    return vntCreate(out, new (std::nothrow) CPitchTrack(kFFTSize[mode], kHopSize[mode]),
                     [sampleRate, decimation](CPitchTrack& object) { return object.Init(sampleRate, decimation); });
}

int CPitchTrack::Init(int sampleRate, int decimationFactor)
{
    decimation = decimationFactor;
    if (vntCreateInto(ring, &CRingBuffer::CreateInstance, kRingSize) != kVntOk)
        return kVntOutOfMemory;
    vntAllocateZeroed(frame, fftSize);
    int result = vntCreateInto(preProcess, [&](CPTPreProcess** p) {
        return CPTPreProcess::CreateInstance(p, sampleRate, decimation);
    });
    if (result != kVntOk)
        return result;
    result = vntCreateInto(analysis, [&](CPTAnalysisNew** p) {
        return CPTAnalysisNew::CreateInstance(p, CPTPreProcess::kInternalRate, fftSize, windowLength);
    });
    if (result != kVntOk)
        return result;
    // One pre-processing call may yield more samples than it takes (below 11025 Hz); feeding
    // it in pieces whose output stays below a quarter of the ring, with the analyses run in
    // between, keeps every unread sample in the ring.
    const double outPerIn = static_cast<double>(preProcess->GetMaxOutputFrames()) /
                            CPTPreProcess::kMaxFramesPerCall;
    // Input frames per call whose output stays within 4096 ring samples. At 44100 Hz, 4096 x 16384
    // / 4112 gives 16320; at 8000 Hz the same formula gives 2969.
    chunk = std::clamp(static_cast<int>(kRingSize / 4 / outPerIn), 1, CPTPreProcess::kMaxFramesPerCall);
    PrimeRing();
    return kVntOk;
}

int CPitchTrack::DestroyInstance(CPitchTrack** p)
{
    return vntDestroy(p);
}

// The first window holds W - hop zeros, so the first analysis runs after one hop.
void CPitchTrack::PrimeRing() noexcept
{
    ring->Clear();
    // With hop 256, W 1024 and size 16384 the read index becomes (256 + 16384 - 1024) & 16383 =
    // 15616.
    ring->readIndex = (hopSize + ring->size - windowLength) & ring->mask;
}

int CPitchTrack::Process(float* samples, int count, PitchTrackResult* out) noexcept
{
    if (count < 0 || count > kMaxSamplesPerCall)
        return kVntInvalidArgument;
    for (int done = 0; done < count;)
    {
        int n = std::min(chunk, count - done);
        // done counts input frames, so the raw pointer advances by done x D samples.
        preProcess->Process(samples + static_cast<size_t>(done) * decimation, ring.get(), &n);
        done += std::min(chunk, count - done);
        AnalyseCompleteWindows(out);
    }
    return kVntOk;
}

void CPitchTrack::AnalyseCompleteWindows(PitchTrackResult* out) noexcept
{
    while (ring->GetFillLevel() >= windowLength)
    {
        ring->Peek(frame, windowLength);
        analysis->Analyse(frame, &result);
        maxRms = std::max(maxRms, result.rms);
        if (out)
            *out = result;
        // Peek leaves the samples in the ring, so successive windows overlap by W - hop: 768
        // samples in mode 0 and 896 in mode 1.
        ring->readIndex = (ring->readIndex + hopSize) & ring->mask;
    }
}

int CPitchTrack::GetNumOfInputFramesNeeded() const noexcept
{
    // The count is in averaged samples, each of which consumes D raw samples.
    return preProcess ? preProcess->GetNumOfInputFramesNeeded(hopSize) : 0;
}

void CPitchTrack::Reset() noexcept
{
    PrimeRing();
    maxRms = 0.0f;
    result = PitchTrackResult{};
    vntfSetZero(frame, fftSize);
    preProcess->Reset();
    analysis->Reset();
}
