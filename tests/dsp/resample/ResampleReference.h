/*
 * Builds the resampling filter table once from a zero-crossing count and works out a single output
 * sample at any input time. At splits the time into a frame index and a 15-bit phase, then sums
 * the left wing from that frame backwards and the right wing from the next frame forwards. Each
 * tap is read from the table with linear interpolation, and the sum is scaled by a gain that
 * depends on the rate factor.
 */
#pragma once
// Direct, non-streaming evaluation of the resamplers' interpolation on a whole signal, the
// reference the streaming objects are checked against.

#include <algorithm>
#include <cstdint>
#include <vector>

#include "resample/MakeFilter.h"

class ResampleReference
{
public:
    // The table holds zeroCrossings * kResamplePhasesPerCrossing entries, with a matching
    // difference table used to interpolate between neighbouring entries.
    explicit ResampleReference(int zeroCrossings)
        : length(zeroCrossings * kResamplePhasesPerCrossing), coefficients(length), differences(length)
    {
        MakeFilter(coefficients.data(), differences.data(), length,
                   ResampleRolloff(zeroCrossings), kResampleKaiserBeta);
    }

    // Output at input time tau (frames, input frame 0 at tau 0, zeros before and after x).
    double At(const std::vector<float>& x, double tau, float factor) const
    {
        // The table advance per input frame, in 1/128 of an entry. It is 256 * 128 = 32768 at
        // factor 1 or above, and 128 * 128 = 16384 at factor 0.5, so a factor below 1 walks the
        // table more slowly.
        const int step = static_cast<int>(std::min(256.0f, 256.0f * factor) * 128.0f + 0.5f);
        // Time in 1/32768 frames: tau 2.25 gives T = 73728, which splits into frame i = 2 and
        // phase 8192.
        const auto T = static_cast<std::int64_t>(tau * 32768.0);
        const auto i = static_cast<std::int64_t>(T >> 15);
        const int phase = static_cast<int>(T & 0x7FFF);
        double left = 0.0, right = 0.0;
        std::int64_t k = 0;
        // Left wing: the first tap is at phase * step / 32768, then one step further into the
        // table per frame back, until the table ends at length * 128.
        for (int h = (phase * step) >> 15; h < length * 128; h += step, ++k)
            left += C(h) * Sample(x, i - k);
        // The right wing starts at the complementary phase, 32768 - phase; for phase 8192 that is
        // 24576. When the phase is 0 this is also 0, the centre tap the left wing has already
        // summed, so it moves on one step.
        int h = (static_cast<int>((-T) & 0x7FFF) * step) >> 15;
        if (phase == 0)
            h += step;
        // This wing stops one table entry, 128 units, earlier than the left wing.
        for (k = 0; h < length * 128 - 128; h += step, ++k)
            right += C(h) * Sample(x, i + 1 + k);
        // Gain is 0.99, scaled by the factor when downsampling: factor 0.5 gives 0.495.
        const double gain = factor < 1.0f ? 0.99f * factor : 0.99f;
        return (left + right) * gain;
    }

private:
    // h counts in 1/128 of a table entry. h = 300 reads entry 2 plus 44/128 of the difference from
    // entry 2 to entry 3.
    double C(int h) const
    {
        const int j = h >> 7;
        return coefficients[j] + (h & 127) / 128.0 * differences[j];
    }
    static double Sample(const std::vector<float>& x, std::int64_t i)
    {
        return i >= 0 && i < static_cast<std::int64_t>(x.size()) ? x[i] : 0.0;
    }

    int length;
    std::vector<float> coefficients, differences;
};
