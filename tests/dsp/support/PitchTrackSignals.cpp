/*
 * Generates pitch-tracker test signals from fixed seeds: exponential harmonic glides, steady tones
 * and white noise. Track feeds a signal to a CPitchTrack block by block and records the result
 * after each block, with the count of samples given so far.
 */
#include "support/PitchTrackSignals.h"

#include <algorithm>
#include <cmath>
#include <random>

#include "pitchtrack/CPitchTrack.h"

namespace pitchtest
{
namespace
{
constexpr double kPi = 3.14159265358979323846;
}

std::vector<float> HarmonicGlide(double sampleRate, int length, double startHz, double endHz,
                                 const std::vector<double>& amplitudes, double maxHz, uint32_t seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> phaseOf(0.0, 2 * kPi);
    // Phases are drawn for all 64 harmonics up front, so a seed gives the same phases whatever
    // maxHz cuts.
    std::vector<double> phases(64);
    for (double& p : phases)
        p = phaseOf(random);
    std::vector<float> x(static_cast<size_t>(length));
    const double duration = static_cast<double>(length) / sampleRate;
    // Exponential rate per second; example: 100 to 200 Hz over 2 s gives ln 2 / 2 ≈ 0.347.
    const double rate = std::log(endHz / startHz) / duration;
    for (int i = 0; i < length; ++i)
    {
        const double t = i / sampleRate;
        // Phase of the fundamental: integral of f0(t).
        const double cycles = std::fabs(rate) < 1e-12 ? startHz * t : startHz * (std::exp(rate * t) - 1.0) / rate;
        const double f0 = startHz * std::exp(rate * t);
        double sum = 0.0;
        // The cut follows the current f0, so during a rising glide high harmonics drop out as they
        // cross maxHz; there are at most 64.
        for (int k = 1; k * f0 < maxHz && k <= 64; ++k)
        {
            // Needs at least one amplitude; past its end the last entry repeats.
            const double a = amplitudes[std::min<size_t>(k - 1, amplitudes.size() - 1)];
            sum += a * std::sin(2 * kPi * k * cycles + phases[k - 1]);
        }
        x[i] = static_cast<float>(sum);
    }
    return x;
}

std::vector<float> HarmonicTone(double sampleRate, int length, double f0Hz, double maxHz, float level)
{
    std::vector<double> amplitudes;
    for (int k = 1; k <= 64; ++k)
        amplitudes.push_back(level / k);
    // Equal start and end frequencies make a steady tone.
    return HarmonicGlide(sampleRate, length, f0Hz, f0Hz, amplitudes, maxHz, 1234u);
}

std::vector<float> WhiteNoise(int length, float amplitude, uint32_t seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> value(-amplitude, amplitude);
    std::vector<float> x(static_cast<size_t>(length));
    for (float& v : x)
        v = value(random);
    return x;
}

std::vector<TrackPoint> Track(CPitchTrack& tracker, const std::vector<float>& signal, int block)
{
    std::vector<TrackPoint> points;
    std::vector<float> scratch(static_cast<size_t>(block));
    PitchTrackResult result;
    // Only whole blocks go in: 1000 samples with block 256 give 3 points, at 256, 512 and 768.
    for (size_t at = 0; at + block <= signal.size(); at += block)
    {
        std::copy(signal.begin() + at, signal.begin() + at + block, scratch.begin());
        tracker.Process(scratch.data(), block, &result);
        points.push_back({static_cast<int64_t>(at + block), result});
    }
    return points;
}
} // namespace pitchtest
