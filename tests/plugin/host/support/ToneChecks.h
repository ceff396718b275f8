#pragma once
// Measurements of a shifted tone in a host's output: its frequency from the zero crossings,
// its RMS level, and whether any sample is not a sound a plug-in can make (not finite, or far
// beyond full scale, as memory nothing wrote reads).

#include <algorithm>
#include <cmath>

namespace vnt::test
{

// Frequency from the upward zero crossings of a stretch of a tone; 0 with fewer than two.
inline double crossingFrequency(const float* x, int n, double rate)
{
    int first = -1, last = -1, count = 0;
    for (int i = 1; i < n; ++i)
        if (x[i - 1] < 0.0f && x[i] >= 0.0f)
        {
            const double at = i - 1 + double(-x[i - 1]) / double(x[i] - x[i - 1]);
            if (first < 0)
                first = int(at);
            last = int(at);
            ++count;
        }
    return count > 1 ? (count - 1) * rate / double(last - first) : 0.0;
}

inline double rmsOf(const float* x, int n)
{
    double sum = 0.0;
    for (int i = 0; i < n; ++i)
        sum += double(x[i]) * double(x[i]);
    return n > 0 ? std::sqrt(sum / n) : 0.0;
}

inline double decibels(double ratio)
{
    return 20.0 * std::log10(std::max(ratio, 1e-12));
}

// The largest magnitude, or infinity when any sample is not finite.
inline double largestMagnitude(const float* x, int n)
{
    double largest = 0.0;
    for (int i = 0; i < n; ++i)
    {
        if (!std::isfinite(x[i]))
            return INFINITY;
        largest = std::max(largest, double(std::abs(x[i])));
    }
    return largest;
}

} // namespace vnt::test
