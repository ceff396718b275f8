#include "resample/ResampleFloat.h"

#include <algorithm>
#include <cstdint>

double CResampleFloat::TimeStep(float factor) const noexcept
{
    return static_cast<double>(1.0f / factor);
}

void CResampleFloat::FilterChannel(void* outBlock, int channel, int numOutputs, double start, double step,
                                   float factor, float gain) noexcept
{
    float* out = static_cast<float*>(outBlock);
    const float* x = Samples();
    SetFilterStep(factor);
    for (int k = 0; k < numOutputs; ++k)
    {
        const double t = start + static_cast<double>(k) * step;
        const auto T = static_cast<std::int64_t>(t * 32768.0);
        const float* centre = x + SampleIndex(static_cast<int>(T >> 15), channel);
        float left = 0.0f;
        float right = 0.0f;
        SumWings(centre, T, left, right, [this](int h, float s) { return Coefficient(h) * s; });
        out[static_cast<std::ptrdiff_t>(k) * channels + channel] = (right + left) * gain;
    }
}
