#pragma once
// Synthetic vowels (a harmonic source through known resonances) and the measurement of a
// signal's spectral envelope from its harmonic amplitudes.

#include <vector>

struct Resonance
{
    double hz;
    double bandwidthHz;
};

// Magnitude response at `hz` of a cascade of two-pole resonators, each normalised to 1 at DC.
double ResonanceGain(const std::vector<Resonance>& resonances, double sampleRate, double hz);

// Harmonics of f0 up to 0.45 x sampleRate, each with the cascade's gain and a fixed
// pseudo-random phase, scaled so the largest harmonic has amplitude `peak`.
std::vector<float> SyntheticVowel(double sampleRate, double f0, const std::vector<Resonance>& resonances,
                                  int numSamples, double peak);

// Amplitudes of harmonics 1 .. count of f0 (cycles per sample) in x, by least-squares fits.
std::vector<double> HarmonicAmplitudes(const float* x, int n, double f0PerSample, int count);

// Local maxima of a curve sampled at harmonics 1, 2, ... (values in dB), as frequencies
// f0 x (h + parabolic offset); only maxima at least `prominenceDb` above both neighbouring
// minima count.
std::vector<double> EnvelopePeaks(const std::vector<double>& harmonicDb, double f0Hz, double prominenceDb);

// Amplitudes converted to dB.
std::vector<double> ToDb(const std::vector<double>& amplitudes);
