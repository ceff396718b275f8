#pragma once
// Signals and measurements for the pitch-mark and pitch-synchronous tests.

#include <cstdint>
#include <vector>

class CPitchMarksIf;

namespace psolatest
{
// Sum of `harmonics` harmonics of amplitude 1/k with an exact integer period.
std::vector<float> HarmonicTone(int period, int length, int harmonics, float amplitude);
// Unit-free impulses of `amplitude` every `spacing` samples starting at `first`.
std::vector<float> ClickTrain(int length, int spacing, int first, float amplitude);
// White noise in [-amplitude, amplitude] from a fixed seed.
std::vector<float> Noise(int length, float amplitude, uint32_t seed);
// The part above 1500 Hz of a voice-like signal: harmonics of a 110..160 Hz fundamental with
// vibrato, shaped by two formant bumps, at `sampleRate`.
std::vector<float> VoiceLikeHighBand(double sampleRate, int length);

// Positions of all marks in the list.
std::vector<int64_t> MarkPositions(const CPitchMarksIf& marks);
// Distances between consecutive marks.
std::vector<int64_t> MarkDistances(const CPitchMarksIf& marks);
// RMS of x[from .. to).
double Rms(const std::vector<float>& x, int from, int to);
// Lag in [minLag, maxLag] of the largest normalised autocorrelation of x[from .. to).
int AutocorrelationPeriod(const std::vector<float>& x, int from, int to, int minLag, int maxLag);
} // namespace psolatest
