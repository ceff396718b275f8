/*
 * Builds synthetic vowels and measures their envelopes. ResonanceGain gives the gain of a cascade
 * of two-pole resonators, and SyntheticVowel sums harmonics weighted by it. HarmonicAmplitudes
 * (through ToneAmplitude), ToDb and EnvelopePeaks turn a signal back into resonance frequencies.
 */
#include "support/FormantSignals.h"

#include <algorithm>
#include <cmath>
#include <complex>

#include "support/ToneProbe.h"

namespace
{
constexpr double kPi = 3.14159265358979323846;
}

double ResonanceGain(const std::vector<Resonance>& resonances, double sampleRate, double hz)
{
    // This is z^-1 on the unit circle at hz; each resonator is 1 / ((1 - p z^-1)(1 - conj(p)
    // z^-1)).
    const std::complex<double> z1 = std::polar(1.0, -2.0 * kPi * hz / sampleRate);
    double gain = 1.0;
    for (const Resonance& r : resonances)
    {
        // The pole radius comes from the bandwidth: a narrower band puts the pole nearer the unit
        // circle.
        const double radius = std::exp(-kPi * r.bandwidthHz / sampleRate);
        const std::complex<double> pole = std::polar(radius, 2.0 * kPi * r.hz / sampleRate);
        const auto h = [&](std::complex<double> zi) {
            return 1.0 / ((1.0 - pole * zi) * (1.0 - std::conj(pole) * zi));
        };
        // Dividing by the response at z = 1 makes each resonator's gain 1 at 0 Hz.
        gain *= std::abs(h(z1)) / std::abs(h(1.0));
    }
    return gain;
}

std::vector<float> SyntheticVowel(double sampleRate, double f0, const std::vector<Resonance>& resonances,
                                  int numSamples, double peak)
{
    std::vector<double> amp, phase;
    unsigned state = 12345;
    // Example: f0 200 at 44100 keeps harmonics 1..99 (up to 19800 Hz), since 20000 is not below
    // 19845.
    for (int h = 1; h * f0 < 0.45 * sampleRate; ++h)
    {
        amp.push_back(ResonanceGain(resonances, sampleRate, h * f0));
        // A fixed-seed linear congruential generator, so every call gets the same phases; state >>
        // 8 over 2^24 maps to 0..2 pi.
        state = state * 1103515245u + 12345u;
        phase.push_back(2.0 * kPi * (state >> 8) / 16777216.0);
    }
    // At least one harmonic is needed, so f0 must be below 0.45 x sampleRate.
    const double scale = peak / *std::max_element(amp.begin(), amp.end());
    std::vector<float> x(numSamples);
    for (int i = 0; i < numSamples; ++i)
    {
        double s = 0.0;
        for (std::size_t h = 0; h < amp.size(); ++h)
            s += amp[h] * std::sin(2.0 * kPi * f0 * (h + 1) * i / sampleRate + phase[h]);
        x[i] = static_cast<float>(s * scale);
    }
    return x;
}

std::vector<double> HarmonicAmplitudes(const float* x, int n, double f0PerSample, int count)
{
    std::vector<double> a;
    for (int h = 1; h <= count; ++h)
        a.push_back(ToneAmplitude(x, n, f0PerSample * h));
    return a;
}

std::vector<double> ToDb(const std::vector<double>& amplitudes)
{
    std::vector<double> db;
    for (double a : amplitudes)
        db.push_back(20.0 * std::log10(std::max(a, 1e-12)));
    return db;
}

std::vector<double> EnvelopePeaks(const std::vector<double>& db, double f0Hz, double prominenceDb)
{
    std::vector<double> peaks;
    const int n = static_cast<int>(db.size());
    for (int i = 1; i + 1 < n; ++i)
    {
        // A plateau counts once, at its first point: strictly above the left neighbour, at least
        // the right.
        if (!(db[i] > db[i - 1] && db[i] >= db[i + 1]))
            continue;
        double leftMin = db[i], rightMin = db[i];
        // Each side is walked down while values fall or stay level, to find the valley on that
        // side; prominence is the height above the higher valley.
        for (int j = i - 1; j >= 0 && db[j] <= leftMin + 1e-9; --j)
            leftMin = db[j];
        for (int j = i + 1; j < n && db[j] <= rightMin + 1e-9; ++j)
            rightMin = db[j];
        if (db[i] - std::max(leftMin, rightMin) < prominenceDb)
            continue;
        // A parabola through the three points gives the vertex offset in harmonics. Example: -10,
        // -4, -6 dB gives denom -8 and offset 0.5 x (-4) / (-8) = 0.25.
        const double denom = db[i - 1] - 2.0 * db[i] + db[i + 1];
        const double offset = denom != 0.0 ? 0.5 * (db[i - 1] - db[i + 1]) / denom : 0.0;
        peaks.push_back(f0Hz * (i + 1 + offset)); // index i is harmonic i + 1
    }
    return peaks;
}
