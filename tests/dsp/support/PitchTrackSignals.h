#pragma once
// Signals and drivers for the pitch-tracker tests.

#include <cstdint>
#include <vector>

#include "pitchtrack/PitchTrackResult.h"

class CPitchTrack;

namespace pitchtest
{
// Sum of harmonics k = 1 .. up to below maxHz, harmonic k of amplitude amplitudes[k-1] (the
// last entry repeats), with a random fixed phase per harmonic. The frequency follows
// f0(t) = startHz x (endHz / startHz)^(t / duration), so equal start and end give a steady tone.
std::vector<float> HarmonicGlide(double sampleRate, int length, double startHz, double endHz,
                                 const std::vector<double>& amplitudes, double maxHz, uint32_t seed);
// Steady harmonic tone up to maxHz, harmonic k of amplitude level / k.
std::vector<float> HarmonicTone(double sampleRate, int length, double f0Hz, double maxHz, float level);
// Uniform white noise in [-amplitude, amplitude] from a fixed seed.
std::vector<float> WhiteNoise(int length, float amplitude, uint32_t seed);

// One result per call, for blocks of `block` samples (the last result after each block).
struct TrackPoint
{
    int64_t endSample; // input samples given so far
    PitchTrackResult result;
};
std::vector<TrackPoint> Track(CPitchTrack& tracker, const std::vector<float>& signal, int block);
} // namespace pitchtest
