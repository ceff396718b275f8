// The float variant's arithmetic.

#include <cstdint>

#include "resample/ResampleTyped.h"

namespace
{
// The table at h (1/128 of an entry), interpolated between its entries.
float Coefficient(const float* coefficients, const float* differences, int h) noexcept
{
    // h >> 7 picks the table entry and h & 127 the 1/128 step toward the next; h = 300 reads entry
    // 2 plus 44/128 of its difference.
    const int j = h >> 7;
    return coefficients[j] + static_cast<float>(h & 127) * (1.0f / 128.0f) * differences[j];
}
} // namespace

template <>
double CResampleFloat::TimeStep(float factor) const noexcept
{
    // The reciprocal is rounded in float before widening to double.
    return static_cast<double>(1.0f / factor);
}

template <>
void CResampleFloat::FilterChannel(void* outBlock, int channel, int numOutputs, double start, double step,
                                   float factor, float gain) noexcept
{
    float* out = static_cast<float*>(outBlock);
    const float* x = Samples();
    SetFilterStep(factor);
    for (int k = 0; k < numOutputs; ++k)
    {
        const double t = start + static_cast<double>(k) * step;
        // T counts 1/32768 frames: T >> 15 is the centre frame, the low 15 bits the phase. For
        // example, t = 2.5 gives T = 81920, which is frame 2 at phase 16384.
        const auto T = static_cast<std::int64_t>(t * 32768.0);
        const float* centre = x + SampleIndex(static_cast<int>(T >> 15), channel);
        float left = 0.0f;
        float right = 0.0f;
        SumWings(centre, T, left, right,
                 [this](int h, float s) { return Coefficient(coefficients, differences, h) * s; });
        out[static_cast<std::ptrdiff_t>(k) * channels + channel] = (right + left) * gain;
    }
}
