#include "resample/MakeFilter.h"

#include <cmath>

namespace
{
constexpr double kPi = 3.14159265358979323846;

// Bounds the series for arguments that never converge (infinite or NaN beta).
constexpr int kMaxBesselTerms = 1000;

// sinc(i / 256) x kaiser(i) for table entry i > 0. The sine is taken in double: its
// argument reaches a few hundred radians in long tables, where a float argument would cost
// several bits of the stop band.
float TableValue(int i, int length, float rolloff, float kaiserBeta, float i0Beta) noexcept
{
    const double x = static_cast<double>(i) / kResamplePhasesPerCrossing;
    const float sinc = static_cast<float>(std::sin(kPi * rolloff * x) / (kPi * x));
    const float t = static_cast<float>(i) / static_cast<float>(length - 1);
    const float window = ResampleBesselI0(kaiserBeta * std::sqrt(std::fmax(0.0f, 1.0f - t * t))) / i0Beta;
    return sinc * window;
}
} // namespace

float ResampleRolloff(int zeroCrossings) noexcept
{
    return 0.9f + static_cast<float>(zeroCrossings) * 0.025f * 0.03125f;
}

float ResampleBesselI0(float x) noexcept
{
    const float half = x / 2.0f;
    float sum = 1.0f;
    float term = 1.0f;
    for (int n = 1; n <= kMaxBesselTerms; ++n)
    {
        const float r = half / static_cast<float>(n);
        term *= r * r;
        sum += term;
        if (!(static_cast<double>(term) >= 1e-21 * static_cast<double>(sum)))
            break;
    }
    return sum;
}

void MakeFilter(float* coefficients, float* differences, int length, float rolloff,
                float kaiserBeta) noexcept
{
    const float i0Beta = ResampleBesselI0(kaiserBeta);
    coefficients[0] = rolloff;
    for (int i = 1; i < length; ++i)
    {
        coefficients[i] = TableValue(i, length, rolloff, kaiserBeta, i0Beta);
        differences[i - 1] = coefficients[i] - coefficients[i - 1];
    }
    differences[length - 1] = 0.0f;
}

void MakeFilter(std::int16_t* coefficients, std::int16_t* differences, int length,
                float rolloff, float kaiserBeta) noexcept
{
    const float i0Beta = ResampleBesselI0(kaiserBeta);
    coefficients[0] = static_cast<std::int16_t>(rolloff * 32767.0f);
    for (int i = 1; i < length; ++i)
    {
        const float v = TableValue(i, length, rolloff, kaiserBeta, i0Beta) * 32767.0f;
        coefficients[i] = static_cast<std::int16_t>(std::lrint(v));
        differences[i - 1] = static_cast<std::int16_t>(coefficients[i] - coefficients[i - 1]);
    }
    differences[length - 1] = 0;
}
