// The 16-bit variant's arithmetic.

#include <algorithm>
#include <cstdint>

#include "resample/ResampleTyped.h"

namespace
{
// The Q15 table at h (1/128 of an entry), interpolated between its entries.
std::int64_t Coefficient(const std::int16_t* coefficients, const std::int16_t* differences, int h) noexcept
{
    const int j = h >> 7;
    return coefficients[j] + ((differences[j] * (h & 127)) >> 7);
}
} // namespace

template <>
double CResampleInt::TimeStep(float factor) const noexcept
{
    return 1.0 / static_cast<double>(factor);
}

template <>
void CResampleInt::FilterChannel(void* outBlock, int channel, int numOutputs, double start, double step,
                                 float factor, float gain) noexcept
{
    auto* out = static_cast<std::int16_t*>(outBlock);
    const std::int16_t* x = Samples();
    SetFilterStep(factor);
    const auto gainQ15 = static_cast<std::int64_t>(gain * 32768.0f);
    for (int k = 0; k < numOutputs; ++k)
    {
        const double t = start + static_cast<double>(k) * step;
        const auto T = static_cast<std::int64_t>(t * 32768.0);
        const std::int16_t* centre = x + SampleIndex(static_cast<int>(T >> 15), channel);
        // Wing sums in 64 bits: at low ratios a 32-bit sum of full-scale input overflows.
        std::int64_t left = 0;
        std::int64_t right = 0;
        SumWings(centre, T, left, right,
                 [this](int h, std::int16_t s) { return (Coefficient(coefficients, differences, h) * s) >> 8; });
        // Saturate: wrapping would turn an overshoot at full scale into a full-scale click.
        const std::int64_t y = (((left + right) >> 7) * gainQ15) >> 15;
        out[static_cast<std::ptrdiff_t>(k) * channels + channel] =
            static_cast<std::int16_t>(std::clamp<std::int64_t>(y, INT16_MIN, INT16_MAX));
    }
}
