/*
 * Reads a signal at fractional positions by summing interpolated sinc taps on either side of the
 * position, stepping through the table at a rate set by the pitch.
 */
#include "psola/CGrainInterpolator.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "resample/MakeFilter.h"
#include "vector/VectorOps.h"

CGrainInterpolator::CGrainInterpolator()
{
    vntfInitVectorOps(-1);
    coefficients.reset(vntfAllocate(kLength));
    differences.reset(vntfAllocate(kLength));
    MakeFilter(coefficients, differences, kLength, ResampleRolloff(kZeroCrossings), kResampleKaiserBeta);
}

int CGrainInterpolator::StepForPitch(float pitch) noexcept
{
    // Pitch 2 gives 16384, half the step used for a pitch of 1 or below (32768).
    return static_cast<int>(std::min(256.0f, 256.0f / pitch) * 128.0f + 0.5f);
}

float CGrainInterpolator::Sample(const float* x, int lo, int hi, double pos) const noexcept
{
    // Position in 1/32768 of a sample: i is its whole part and phase its fraction.
    const int64_t t = static_cast<int64_t>(pos * 32768.0);
    const int64_t i = t >> 15;
    const int phase = static_cast<int>(t & 0x7FFF);
    const int end = kLength * 128;
    auto at = [&](int64_t k) { return (k >= lo && k < hi) ? x[k] : 0.0f; };

    float left = 0.0f;
    int64_t k = i;
    for (int h = (phase * filterStep) >> 15; h < end; h += filterStep)
        left += Tap(h) * at(k--);

    float right = 0.0f;
    k = i + 1;
    int h = static_cast<int>(((-t) & 0x7FFF) * filterStep >> 15);
    // At phase 0 the right side starts one step in, because the left loop has already taken the
    // centre tap.
    if (phase == 0)
        h += filterStep;
    for (; h < end - 128; h += filterStep)
        right += Tap(h) * at(k++);
    return left + right;
}
