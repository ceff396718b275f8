#pragma once
// One pitch-tracker result.

struct PitchTrackResult
{
    float pitchHz = 0.0f;      // fundamental in Hz, also set in unvoiced frames
    float voicingDb = 0.0f;    // harmonicity in dB; 0 in frames judged unvoiced
    float rms = 0.0f;          // RMS of the analysed window
    float energyChange = 0.0f; // (rms - previous rms) / (rms + 1e-32)
    float uncertainty = 0.0f;  // harmonic-product peak width plus flatness; larger = less certain
};
