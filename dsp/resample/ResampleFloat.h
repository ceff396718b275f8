#pragma once
// Float variant of the polyphase resampler: float samples and table, the time step taken as
// the single-precision reciprocal of the ratio. See CResampleBase for units, latency and
// threading.

#include "resample/ResampleTyped.h"

class CResampleFloat : public CResampleTyped<float>
{
public:
    using CResampleTyped::CResampleTyped;

protected:
    double TimeStep(float factor) const noexcept override;
    void FilterChannel(void* out, int channel, int numOutputs, double time, double step,
                       float factor, float gain) noexcept override;

private:
    float Coefficient(int h) const noexcept
    {
        const int j = h >> 7;
        return coefficients[j] + static_cast<float>(h & 127) * (1.0f / 128.0f) * differences[j];
    }
};
