#pragma once
// Level and frequency probes for sinusoids in test output.

#include <vector>

// Amplitude of the sinusoid at `cyclesPerSample` in x[0 .. n-1], by a least-squares fit of
// a sine, a cosine and a constant. Exact for a pure tone of any frequency, any phase.
double ToneAmplitude(const float* x, int n, double cyclesPerSample);

// Frequency (cycles per sample) of the strongest sinusoid in x between lo and hi, found by
// a scan of 64 ToneAmplitude points refined by golden-section search.
double DominantFrequency(const float* x, int n, double lo, double hi);

// Root mean square of x[0 .. n-1].
double Rms(const float* x, int n);

// Stride-s channel c of an interleaved buffer as its own vector.
std::vector<float> Deinterleave(const std::vector<float>& x, int stride, int channel);
