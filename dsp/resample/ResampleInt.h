#pragma once
// 16-bit variant of the polyphase resampler: int16 samples, Q15 table, 64-bit wing sums and
// an output saturated to the 16-bit range; the time step is the double-precision reciprocal
// of the ratio. See CResampleBase for units, latency and threading.

#include <cstdint>

#include "resample/ResampleTyped.h"

class CResampleInt : public CResampleTyped<std::int16_t>
{
public:
    using CResampleTyped::CResampleTyped;

protected:
    double TimeStep(float factor) const noexcept override;
    void FilterChannel(void* out, int channel, int numOutputs, double time, double step,
                       float factor, float gain) noexcept override;

private:
    std::int64_t Coefficient(int h) const noexcept
    {
        const int j = h >> 7;
        return coefficients[j] + ((differences[j] * (h & 127)) >> 7);
    }
};
