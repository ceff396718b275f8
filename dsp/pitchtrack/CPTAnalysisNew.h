#pragma once
// One pitch analysis of a window at 11025 Hz.
//
// Three views of one zero-padded magnitude spectrum (N bins): its autocorrelation over bin
// spacings (with only peaks kept below 200 Hz), a harmonic product and a weighted harmonic
// sum of that function. The harmonic-product peak gives the candidate spacing, corrected
// against octave jumps by the harmonic sum and the recent history, refined to 1/30 of a bin
// on the magnitude spectrum; the energy of the harmonics over the mean spectrum decides the
// voicing. State carried across frames: the previous RMS, ten earlier voiced pitches, the
// previous pitch and the octave-correction flag.
// Units: frequencies in Hz, lags in bins of 11025 / N Hz. Not thread-safe; only
// CreateInstance allocates.

#include "pitchtrack/PitchTrackResult.h"
#include "fft/FFTOwner.h"
#include "vntBlock.h"
#include "vntCreate.h"

class CPTAnalysisNew
{
public:
    static constexpr int kHistory = 10;

    // Set-up; allocates. fftSize: a power of two from 512; windowLength 1 .. fftSize. 0;
    // 5000003 for sizes out of range; 1000001 when memory runs out. *out null on failure.
    [[nodiscard]] static int CreateInstance(CPTAnalysisNew** out, int sampleRate, int fftSize,
                                            int windowLength);
    static int DestroyInstance(CPTAnalysisNew** p);
    virtual ~CPTAnalysisNew() = default;

    // Audio thread. frame: windowLength samples, windowed in place. result: its pitch is read
    // as the previous result, then every field is written.
    void Analyse(float* frame, PitchTrackResult* result) noexcept;
    // Forgets everything carried across frames. Allocates nothing.
    void Reset() noexcept;

    // Peak of the parabola through (0, y0), (1, y1), (2, y2), found in steps of 1/30 from 0
    // while it rises: in [0, 2].
    static float RefineOffset(float y0, float y1, float y2) noexcept;

    int GetHpsLag() const noexcept { return hpsLag; }
    int GetCombinedLag() const noexcept { return combinedLag; }
    int GetHarmonicLag() const noexcept { return harmonicLag; }
    bool WasOctaveCorrected() const noexcept { return octaveCorrected; }
    float BinHz() const noexcept { return static_cast<float>(sampleRate) / fftSize; }

private:
    CPTAnalysisNew(int sampleRate, int fftSize, int windowLength) noexcept;
    void Init();

    // Stages of Analyse.
    void MeasureEnergy(const float* frame) noexcept;
    void MagnitudeSpectrum(float* frame) noexcept;
    void KeepLowPeaks() noexcept;
    void SpectralAutocorrelation() noexcept;
    void Normalise() noexcept;
    void CutMainLobe() noexcept;
    void HarmonicProduct() noexcept;
    void HarmonicSum() noexcept;
    int CorrectOctave(int a) noexcept;
    void MeasureUncertainty(int a) noexcept;
    void MeasureHarmonicity(int a, float f) noexcept;
    void Decide(int a, PitchTrackResult* result) noexcept;
    float Refine(int a) const noexcept;
    float LagToHz(float lag) const noexcept { return lag * static_cast<float>(sampleRate) / fftSize; }

    int sampleRate;
    int fftSize;
    int windowLength;
    int half;
    int b25;
    int b200;
    int octaveLag;
    int minLag;
    int hpsLag = 0;
    int combinedLag = 0;
    int harmonicLag = 0;
    int firstMinimum = 0;
    float harmonicity = 1.0f;
    float uncertainty = 0.0f;
    float rms = 0.0f;
    float previousRms = 0.0f;
    float energyChange = 0.0f;
    bool octaveCorrected = false;
    float history[kHistory] = {};
    float lastVoicedPitch = 0.0f;
    float previousPitch = 0.0f;
    float highPitchThreshold = 0.0f;

    vntFloats window;    // W: Hann
    vntFloats magnitude; // N: normalised magnitudes (first N/2 used)
    vntFloats combined;  // N
    vntFloats product;   // N/2
    vntFloats work;      // N
    vntFloats spectrum;  // N: FFT input and packed output
    vntFloats squared;   // N/2 + 1: squared magnitudes, then the zero imaginary parts
    vntFloats zeros;     // N/2
    vntOwnedFFT forward;
    vntOwnedFFT autocorrelation;
};
