#pragma once
// Measurements on audio for tests: level, tone amplitude and frequency, block envelopes,
// delay by cross-correlation and level ratios in dB. All work on float spans given as
// pointer + count; none allocates more than a copy of its input.

#include <vector>

namespace vnttest
{
// Root mean square of x[0 .. n-1] (0 for n <= 0).
double Rms(const float* x, int n);
// Largest absolute value and its index.
double PeakAbs(const float* x, int n, int* index = nullptr);
// Amplitude of a sinusoid of the given frequency in x, by Hann-weighted projection (a
// single-bin DFT); other partials more than a few bins of n away do not leak in.
double ToneAmplitude(const float* x, int n, double frequency, double sampleRate);
// Frequency of the strongest tone near `guess` (within +-`searchHz`): refines the Hann-
// weighted projection by golden-section search; accurate to a small fraction of a Hz for
// a second of a steady tone.
double ToneFrequency(const float* x, int n, double guess, double searchHz, double sampleRate);
// RMS of consecutive blocks of `block` samples.
std::vector<double> BlockEnvelope(const float* x, int n, int block);
// Lag in [minLag, maxLag] at which y best matches x (y[i + lag] ~ x[i]), by normalised
// cross-correlation over n samples of x.
int BestLag(const float* x, const float* y, int n, int minLag, int maxLag);
// Normalised cross-correlation of x[0 .. n-1] with y at one lag (y[i + lag] against x[i]):
// 1 for y an exact delayed copy of x at any gain, below 1 for anything else in y.
double CorrelationAt(const float* x, const float* y, int n, int lag);
// 20 log10(a / b), with both floored at 1e-30.
double Db(double a, double b);
// Difference in cents of a against b.
double Cents(double a, double b);
} // namespace vnttest
