#pragma once
// Band-limited reading of a signal at fractional positions, for resampled grains.
//
// A Kaiser-windowed sinc of 3 zero crossings at 256 phases per crossing (the resamplers'
// table), walked with a step of min(256, 256 / pitch) x 128 in 1/128 of an entry, so that a
// pitch above 1 narrows the pass band to the new Nyquist frequency. Positions are in samples
// of the caller's array; samples outside [lo, hi) count as 0.
// No latency, no allocation after creation. Not thread-safe.

#include "vntBlock.h"

class CGrainInterpolator
{
public:
    static constexpr int kZeroCrossings = 3;
    static constexpr int kLength = kZeroCrossings * 256;

    // Any thread; allocates. Throws std::bad_alloc.
    CGrainInterpolator();
    CGrainInterpolator(const CGrainInterpolator&) = delete;
    CGrainInterpolator& operator=(const CGrainInterpolator&) = delete;

    // The table step for a pitch factor: trunc(min(256, 256 / pitch) x 128 + 0.5).
    static int StepForPitch(float pitch) noexcept;
    void SetStep(int step) noexcept { filterStep = step; }
    int GetStep() const noexcept { return filterStep; }

    // Filtered value of x at position pos (unscaled).
    float Sample(const float* x, int lo, int hi, double pos) const noexcept;

    const float* Coefficients() const noexcept { return coefficients; }

private:
    float Tap(int h) const noexcept
    {
        return coefficients[h >> 7] + static_cast<float>(h & 127) * (1.0f / 128.0f) * differences[h >> 7];
    }

    vntFloats coefficients;
    vntFloats differences;
    int filterStep = 32768;
};
