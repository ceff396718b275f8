#pragma once
// Pre-processing of the pitch tracker: turns the input into a mono signal at 11025 Hz,
// low-passed at 4000 Hz, and appends it to a ring buffer.
//
// Steps: D input samples averaged into one (D = decimation), polyphase resampling from
// sampleRate / D to 11025 Hz (3 zero crossings), a second-order low-pass at 4000 Hz, then a
// high-pass stage set to 30 Hz. The equaliser bypasses a high-pass below 0.01 x its rate
// (about 110 Hz here), so that stage passes the signal unchanged: the low end, DC included,
// reaches the tracker. The resampler writes into a buffer of its own, so rates below
// 11025 Hz (where it yields more samples than it takes) never overrun the caller's array.
// Latency: the resampler's reach (8 frames at equal rates, more when downsampling) plus the
// low-pass's group delay. Not thread-safe; only CreateInstance allocates.

#include "eq/CEQ.h"
#include "resample/ResampleBase.h"
#include "vntBlock.h"
#include "vntCreate.h"

class CRingBuffer;

class CPTPreProcess
{
public:
    static constexpr int kInternalRate = 11025;
    static constexpr int kMaxFramesPerCall = 16384;

    // Set-up; allocates. 0; 5000003 for a rate below 1 Hz or a decimation below 1; 1000001
    // when memory runs out (nothing is left allocated). *out is null on failure.
    [[nodiscard]] static int CreateInstance(CPTPreProcess** out, int sampleRate, int decimation);
    // Deletes *p and nulls it; 5000003 when *p is null.
    static int DestroyInstance(CPTPreProcess** p);

    virtual ~CPTPreProcess() = default;

    // Audio thread. samples holds *count x D input samples (count <= kMaxFramesPerCall) and
    // is overwritten with the averaged input. On return *count is the number of samples at
    // 11025 Hz produced; they are appended to ring (which overwrites when full) and stay
    // readable through Output() until the next call. 0; 5000003 for a count out of range.
    int Process(float* samples, CRingBuffer* ring, int* count) noexcept;
    // Input samples (after averaging) the resampler needs for n samples at 11025 Hz.
    int GetNumOfInputFramesNeeded(int n) const noexcept;
    // Back to the state after creation (resampler history, filter states); keeps the filter
    // settings. Allocates nothing.
    void Reset() noexcept;

    const float* Output() const noexcept { return output; }
    // Most samples one call can produce.
    int GetMaxOutputFrames() const noexcept { return outputCapacity; }
    int GetSampleRate() const noexcept { return sampleRate; }
    int GetDecimation() const noexcept { return decimation; }

private:
    CPTPreProcess(int sampleRate, int decimation) noexcept;
    int Init();
    float InputRate() const noexcept;

    vntOwned<CResampleBase, &CResampleBase::DestroyInstance> resampler;
    vntOwned<vCANTUS::CEQ, &vCANTUS::CEQ::DestroyInstance> lowPass;
    vntOwned<vCANTUS::CEQ, &vCANTUS::CEQ::DestroyInstance> highPass;
    int decimation;
    int sampleRate;
    int internalRate = kInternalRate;
    vntFloats output;
    int outputCapacity = 0;
};
