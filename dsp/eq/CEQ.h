#pragma once
// Second-order equaliser section (direct form I) for one or more channels.
//
// Types: 0 low shelf, 1 high shelf, 2 peak (bell) of quality q, 3 Butterworth low-pass,
// 4 Butterworth high-pass, 5 the peak set with b0 = 0, 6 one-pole low-pass. Frequencies are
// in Hz at the creation rate, gains in dB (shelf or peak gain; a negative gain cuts by as
// many dB). New parameters take effect at the next processing call. A low-pass set above
// 0.45 x rate and a high-pass set below 0.01 x rate are bypassed (input copied unchanged).
// No latency. Not thread-safe: one thread sets and processes. Only CreateInstance allocates.

#include "eq/CEqIf.h"
#include "vntBlock.h"

namespace vCANTUS
{
class CEQ : public CEqIf
{
public:
    enum Type : int
    {
        kLowShelf = 0,
        kHighShelf = 1,
        kPeak = 2,
        kLowPass = 3,
        kHighPass = 4,
        kPeakNoDirect = 5,
        kOnePoleLowPass = 6,
    };

    // Set-up; allocates. 0; 5000003 for a rate, channel count or type out of range; 1000001
    // when memory runs out (nothing is left allocated). *out is null on failure.
    [[nodiscard]] static int CreateInstance(CEQ** out, int sampleRate, int channels, int type);
    // Deletes a non-null *p and nulls it.
    static void DestroyInstance(CEQ** p);

    // Audio thread. One array per channel; in and out may be the same arrays.
    virtual void Process(float** in, float** out, int frames) noexcept;
    // Audio thread. frames x channels interleaved samples; in and out may be the same array.
    virtual void ProcessInterleaved(float* in, float* out, int frames) noexcept;
    // Any thread that also processes. Stores the request; 0.
    virtual int SetParams(float frequencyHz, float gainDb, float q) noexcept;
    // Parameters of the coefficients in use; any pointer may be null. While bypassed a
    // low-pass reports rate / 2 and a high-pass 0 Hz. 0.
    virtual int GetParams(float* frequencyHz, float* gainDb, float* q) const noexcept;
    virtual int GetType() const noexcept { return type; }
    // Zeroes the filter state of all channels; keeps the settings.
    virtual void Reset() noexcept;
    ~CEQ() override = default;

    bool IsBypassed() const noexcept { return bypass; }

private:
    CEQ(int sampleRate, int channels, int type) noexcept;
    void Init();
    void UpdateCoefficients() noexcept;
    void ShelfOrPeak(double K, double V, bool boost) noexcept;

    int channels;
    int type;
    float sampleRate;
    vntFloats x1;
    vntFloats x2;
    vntFloats y1;
    vntFloats y2;
    vntFloats coefficients; // b0, b1, b2, a1, a2 (a1 and a2 stored negated)
    bool dirty = false;
    bool bypass = true;
    float currentFrequency;
    float currentGain = 0.0f;
    float currentQ = 1.0f;
    float frequency;
    float gain = 0.0f;
    float q = 1.0f;
};
} // namespace vCANTUS
