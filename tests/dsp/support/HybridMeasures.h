#pragma once
// Faster tone measurements for long engine outputs: the Hann-weighted projection of
// AudioMeasures computed with a rotating phasor instead of per-sample sines, and a
// frequency search built on it. Same definitions, same accuracy for steady tones.

#include <vector>

namespace hybridtest
{
// Amplitude of a sinusoid of `frequency` Hz in x[0 .. n-1] (Hann-weighted projection).
double ToneAmplitude(const float* x, int n, double frequency, double sampleRate);
// Frequency of the strongest tone within guess +- searchHz: coarse scan, then golden section.
double ToneFrequency(const float* x, int n, double guess, double searchHz, double sampleRate);
// Difference in cents of a against b.
double Cents(double a, double b);
} // namespace hybridtest
