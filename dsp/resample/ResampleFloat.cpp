#include "resample/ResampleFloat.h"

#include <algorithm>
#include <cstdint>

#include "resample/MakeFilter.h"
#include "vector/VectorOps.h"
#include "vntResult.h"

CResampleFloat::CResampleFloat(int zeroCrossings, int maxFramesPerCall, int channels)
    : CResampleBase(zeroCrossings, maxFramesPerCall, channels, sizeof(float))
{
}

CResampleFloat::~CResampleFloat()
{
    FreeMemory();
}

int CResampleFloat::MakeFilter(int length) noexcept
{
    ::MakeFilter(coefficients, differences, length, rolloff, kaiserBeta);
    return kVntOk;
}

void* CResampleFloat::AllocateSamples(std::size_t count)
{
    float* block = vntfAllocate(static_cast<int>(count));
    vntfSetZero(block, static_cast<int>(count));
    return block;
}

void CResampleFloat::AllocateTables(int length)
{
    const int bytes = length * static_cast<int>(sizeof(float));
    coefficients = static_cast<float*>(vntAllocate(bytes, 32));
    differences = static_cast<float*>(vntAllocate(bytes, 32));
}

void CResampleFloat::FreeSamplesAndTables(void* sampleBlock) noexcept
{
    vntDeallocate(sampleBlock);
    vntDeallocate(coefficients);
    vntDeallocate(differences);
    coefficients = differences = nullptr;
}

double CResampleFloat::TimeStep(float factor) const noexcept
{
    return static_cast<double>(1.0f / factor);
}

void CResampleFloat::FilterChannel(void* outBlock, int channel, int numOutputs, double start, double step,
                                     float factor, float gain) noexcept
{
    float* out = static_cast<float*>(outBlock);
    const float* x = reinterpret_cast<const float*>(samples);
    filterStep = static_cast<int>(std::min(256.0f, 256.0f * factor) * 128.0f + 0.5f);
    const int leftEnd = filterLength * 128;
    const int rightEnd = leftEnd - 128;
    for (int k = 0; k < numOutputs; ++k)
    {
        const double t = start + static_cast<double>(k) * step;
        const auto T = static_cast<std::int64_t>(t * 32768.0);
        const int phase = static_cast<int>(T & 0x7FFF);
        const float* centre = x + SampleIndex(static_cast<int>(T >> 15), channel);

        float left = 0.0f;
        const float* s = centre;
        for (int h = (phase * filterStep) >> 15; h < leftEnd; h += filterStep, s -= channels)
            left += Coefficient(h) * *s;

        float right = 0.0f;
        int h = (static_cast<int>((-T) & 0x7FFF) * filterStep) >> 15;
        if (phase == 0)
            h += filterStep;
        for (s = centre + channels; h < rightEnd; h += filterStep, s += channels)
            right += Coefficient(h) * *s;

        out[static_cast<std::ptrdiff_t>(k) * channels + channel] = (right + left) * gain;
    }
}
