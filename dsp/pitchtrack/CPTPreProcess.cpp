/*
 * Turns raw input into a band-limited signal at 11025 Hz for the pitch tracker. CreateInstance
 * checks the arguments and runs Init, which sizes the output buffer from the rate ratio and builds
 * the resampler and the two equaliser stages; a failed creation leaves *out null. Process averages
 * D samples into one in place, resamples them into the owned output buffer, filters that buffer in
 * place through the low-pass and then the high-pass, and appends the result to the caller's ring.
 * Reset clears the history of all three stages but keeps sizes and settings.
 */
#include "pitchtrack/CPTPreProcess.h"

#include <cmath>
#include <new>

#include "buffers/CRingBuffer.h"
#include "eq/CEQ.h"
#include "resample/ResampleBase.h"
#include "vector/VectorOps.h"
#include "vntCreate.h"
#include "vntResult.h"

namespace
{
constexpr int kZeroCrossings = 3;
constexpr float kLowPassHz = 4000.0f;
// Below the equaliser's lowest high-pass corner at 11025 Hz: the stage is bypassed.
constexpr float kHighPassHz = 30.0f;
// Keeps the sum of the averaged samples away from denormals.
constexpr float kAverageOffset = 1e-15f;
// Beyond count x ratio, one call can yield the fraction carried from the last call.
constexpr int kOutputSlack = 16;
} // namespace

CPTPreProcess::CPTPreProcess(int sampleRate, int decimation) noexcept
    : decimation(decimation), sampleRate(sampleRate)
{
}

float CPTPreProcess::InputRate() const noexcept
{
    // The averaged signal runs at sampleRate / D.
    return static_cast<float>(sampleRate) / static_cast<float>(decimation);
}

int CPTPreProcess::CreateInstance(CPTPreProcess** out, int sampleRate, int decimation)
{
    if (out == nullptr)
        return kVntInvalidArgument;
    *out = nullptr;
    if (sampleRate < 1 || decimation < 1)
        return kVntInvalidArgument;
    vntfInitVectorOps(-1);
    return vntCreate(out, new (std::nothrow) CPTPreProcess(sampleRate, decimation),
                     [](CPTPreProcess& object) { return object.Init(); });
}

int CPTPreProcess::Init()
{
    // Output samples per averaged input sample. At 44100 Hz with D = 1 the ratio is 0.25, so one
    // call yields at most ceil(16384 x 0.25) + 16 = 4112 samples. At 8000 Hz the ratio is
    // 1.378125, which gives 22596.
    const double ratio = static_cast<double>(internalRate) / InputRate();
    const double most = std::ceil(kMaxFramesPerCall * ratio) + kOutputSlack;
    // Caps the buffer at 2^26 floats. For example, sampleRate 2 with D = 1 would need about 90
    // million and is refused.
    if (most > (1 << 26))
        return kVntInvalidArgument;
    outputCapacity = static_cast<int>(most);
    using vCANTUS::CEQ;
    // Any failure in these two creations is reported as out of memory, whatever the error was.
    if (vntCreateInto(resampler, &CResampleBase::CreateInstance, kZeroCrossings, kMaxFramesPerCall, 1, 0)
            != kVntOk ||
        vntCreateInto(lowPass, &CEQ::CreateInstance, internalRate, 1, CEQ::kLowPass) != kVntOk)
        return kVntOutOfMemory;
    lowPass->SetParams(kLowPassHz, 0.0f, 1.0f);
    if (vntCreateInto(highPass, &CEQ::CreateInstance, internalRate, 1, CEQ::kHighPass) != kVntOk)
        return kVntOutOfMemory;
    highPass->SetParams(kHighPassHz, 0.0f, 1.0f);
    try
    {
        vntAllocateZeroed(output, outputCapacity);
    }
    catch (const std::bad_alloc&)
    {
        return kVntOutOfMemory;
    }
    return kVntOk;
}

int CPTPreProcess::DestroyInstance(CPTPreProcess** p)
{
    return vntDestroy(p);
}

int CPTPreProcess::Process(float* samples, CRingBuffer* ring, int* count) noexcept
{
    const int n = *count;
    if (n < 0 || n > kMaxFramesPerCall)
        return kVntInvalidArgument;
    // Average D samples into one, front to back in place (sample i reads only i x D onwards).
    if (decimation > 1)
    {
        const float scale = 1.0f / static_cast<float>(decimation);
        for (int i = 0; i < n; ++i)
        {
            const float* x = samples + static_cast<size_t>(i) * decimation;
            float sum = x[0];
            for (int j = 1; j < decimation; ++j)
                sum += x[j] + kAverageOffset;
            samples[i] = sum * scale;
        }
    }
    // Takes the n averaged samples and writes produced samples into output, which is sized to hold
    // the largest count one call can yield.
    const int produced = resampler->Process(samples, output, InputRate(),
                                            static_cast<float>(internalRate), 1, n);
    lowPass->ProcessInterleaved(output, output, produced);
    highPass->ProcessInterleaved(output, output, produced);
    if (ring && produced > 0)
    {
        ring->Write(output, produced);
        // Marks the slot just written. When the write index has wrapped to 0, the mask turns -1
        // into the ring's last slot.
        ring->lastIndex = (ring->writeIndex - 1) & ring->mask;
    }
    *count = produced;
    return kVntOk;
}

int CPTPreProcess::GetNumOfInputFramesNeeded(int n) const noexcept
{
    return resampler->GetNumOfInputFramesNeeded(n, InputRate(), static_cast<float>(internalRate));
}

void CPTPreProcess::Reset() noexcept
{
    resampler->Reset();
    lowPass->Reset();
    highPass->Reset();
}
