/*
 * Builds float test signals. Sines are one-partial sums, partials add into a zeroed buffer, and
 * click trains set single samples. Noise comes from an mt19937 seeded by the caller, so the same
 * arguments always give the same samples.
 */
#include "support/TestSignals.h"

#include <cmath>
#include <random>

namespace vnttest
{
std::vector<float> MakeSine(double frequency, double sampleRate, int numSamples, double amplitude,
                            double phase)
{
    return MakePartials({{frequency, amplitude, phase}}, sampleRate, numSamples);
}

std::vector<float> MakePartials(const std::vector<Partial>& partials, double sampleRate,
                                int numSamples)
{
    std::vector<float> x(static_cast<size_t>(numSamples), 0.0f);
    for (const Partial& p : partials)
    {
        // Radians per sample: 1000 Hz at 48000 Hz gives about 0.1309, which is a period of 48
        // samples.
        const double w = 2.0 * M_PI * p.frequency / sampleRate;
        for (int n = 0; n < numSamples; ++n)
            x[static_cast<size_t>(n)] += static_cast<float>(p.amplitude * std::sin(w * n + p.phase));
    }
    return x;
}

std::vector<float> MakeClickTrain(int period, int first, int numSamples, float height)
{
    std::vector<float> x(static_cast<size_t>(numSamples), 0.0f);
    // A negative first writes nothing, and clicks stop before numSamples; each click overwrites
    // the sample rather than adding to it.
    for (int n = first; n >= 0 && n < numSamples; n += period)
        x[static_cast<size_t>(n)] = height;
    return x;
}

std::vector<float> MakeNoise(uint32_t seed, int numSamples, float amplitude)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> dist(-amplitude, amplitude);
    std::vector<float> x(static_cast<size_t>(numSamples));
    for (float& v : x)
        v = dist(rng);
    return x;
}
} // namespace vnttest
