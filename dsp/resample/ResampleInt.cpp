#include "resample/ResampleInt.h"

#include <algorithm>
#include <cstring>

#include "resample/MakeFilter.h"
#include "vector/VectorOps.h"
#include "vntResult.h"

CResampleInt::CResampleInt(int zeroCrossings, int maxFramesPerCall, int channels)
    : CResampleBase(zeroCrossings, maxFramesPerCall, channels, sizeof(std::int16_t))
{
}

CResampleInt::~CResampleInt()
{
    FreeMemory();
}

int CResampleInt::MakeFilter(int length) noexcept
{
    ::MakeFilter(coefficients, differences, length, rolloff, kaiserBeta);
    return kVntOk;
}

void* CResampleInt::AllocateSamples(std::size_t count)
{
    const std::size_t bytes = count * sizeof(std::int16_t);
    void* block = vntAllocate(static_cast<int>(bytes), 32);
    std::memset(block, 0, bytes);
    return block;
}

void CResampleInt::AllocateTables(int length)
{
    const int bytes = length * static_cast<int>(sizeof(std::int16_t));
    coefficients = static_cast<std::int16_t*>(vntAllocate(bytes, 32));
    differences = static_cast<std::int16_t*>(vntAllocate(bytes, 32));
}

void CResampleInt::FreeSamplesAndTables(void* sampleBlock) noexcept
{
    vntDeallocate(sampleBlock);
    vntDeallocate(coefficients);
    vntDeallocate(differences);
    coefficients = differences = nullptr;
}

double CResampleInt::TimeStep(float factor) const noexcept
{
    return 1.0 / static_cast<double>(factor);
}

void CResampleInt::FilterChannel(void* outBlock, int channel, int numOutputs, double start, double step,
                                   float factor, float gain) noexcept
{
    auto* out = static_cast<std::int16_t*>(outBlock);
    const auto* x = reinterpret_cast<const std::int16_t*>(samples);
    filterStep = static_cast<int>(std::min(256.0f, 256.0f * factor) * 128.0f + 0.5f);
    const auto gainQ15 = static_cast<std::int64_t>(gain * 32768.0f);
    const int leftEnd = filterLength * 128;
    const int rightEnd = leftEnd - 128;
    for (int k = 0; k < numOutputs; ++k)
    {
        const double t = start + static_cast<double>(k) * step;
        const auto T = static_cast<std::int64_t>(t * 32768.0);
        const int phase = static_cast<int>(T & 0x7FFF);
        const std::int16_t* centre = x + SampleIndex(static_cast<int>(T >> 15), channel);

        // Wing sums in 64 bits: at low ratios a 32-bit sum of full-scale input overflows.
        std::int64_t left = 0;
        const std::int16_t* s = centre;
        for (int h = (phase * filterStep) >> 15; h < leftEnd; h += filterStep, s -= channels)
            left += (Coefficient(h) * *s) >> 8;

        std::int64_t right = 0;
        int h = (static_cast<int>((-T) & 0x7FFF) * filterStep) >> 15;
        if (phase == 0)
            h += filterStep;
        for (s = centre + channels; h < rightEnd; h += filterStep, s += channels)
            right += (Coefficient(h) * *s) >> 8;

        // Saturate: wrapping would turn an overshoot at full scale into a full-scale click.
        const std::int64_t y = (((left + right) >> 7) * gainQ15) >> 15;
        out[static_cast<std::ptrdiff_t>(k) * channels + channel] =
            static_cast<std::int16_t>(std::clamp<std::int64_t>(y, INT16_MIN, INT16_MAX));
    }
}
