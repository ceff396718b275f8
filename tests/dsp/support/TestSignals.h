#pragma once
// Test signal generators: sines, sums of sines, click trains and seeded noise, as float
// vectors at a given sample rate. Deterministic; the noise prints nothing, pass its seed in
// the test's failure message.

#include <cstdint>
#include <vector>

namespace vnttest
{
struct Partial
{
    double frequency; // Hz
    double amplitude; // peak
    double phase = 0.0; // radians at sample 0
};

std::vector<float> MakeSine(double frequency, double sampleRate, int numSamples,
                            double amplitude = 1.0, double phase = 0.0);
std::vector<float> MakePartials(const std::vector<Partial>& partials, double sampleRate,
                                int numSamples);
// Unit impulses every `period` samples, the first at `first`.
std::vector<float> MakeClickTrain(int period, int first, int numSamples, float height = 1.0f);
// Uniform white noise in [-amplitude, amplitude].
std::vector<float> MakeNoise(uint32_t seed, int numSamples, float amplitude = 1.0f);
} // namespace vnttest
