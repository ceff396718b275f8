#pragma once
// What the plug-in's block benchmarks share: the calling thread's CPU clock (the machine may
// be shared; wall time would count waiting) and the voiced test tone they process.

#include <cmath>
#include <ctime>

namespace vntbench
{

inline double threadSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + 1e-9 * double(ts.tv_nsec);
}

// A voiced tone at time t (seconds): 180 Hz with eight harmonics and a slow vibrato.
inline float voicedToneAt(double t)
{
    const double f0 = 180.0 * (1.0 + 0.02 * std::sin(2.0 * M_PI * 4.0 * t));
    double v = 0.0;
    for (int h = 1; h <= 8; ++h)
        v += std::sin(2.0 * M_PI * f0 * h * t) / h;
    return float(0.2 * v);
}

} // namespace vntbench
