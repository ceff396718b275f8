#pragma once
// Spectral envelope of one magnitude spectrum by iterated cepstral smoothing (a "true
// envelope"): the log spectrum is low-pass liftered, raised to the maximum of itself and
// the smoothed curve, and smoothed again until no value sticks out more than `threshold`
// (natural-log units) above the curve. The envelope so rests on the spectral peaks.
//
// Size N is a power of two (at least 8); `order` cepstral coefficients are kept (N / 8 at
// creation). Compute allocates nothing and takes no locks; it runs at most
// kMaxIterations smoothing passes, two FFTs of N each. One object serves one thread.

#include <cstddef>

#include "fft/FFTOwner.h"
#include "vntBlock.h"
#include "vntCreate.h"

class CSpectralEnvelopeV3
{
public:
    static constexpr int kMaxIterations = 100;

    // 0, 5000003 for a size that is not a power of two of at least 8, or 1000001 when memory
    // runs out (nothing is left allocated and *out is null).
    static int CreateInstance(CSpectralEnvelopeV3** out, int size);
    // 0, or 5000003 when *object is null; clears the pointer.
    static int DestroyInstance(CSpectralEnvelopeV3** object);

    // Keeps min(order, N / 2) coefficients (not below 0) under a cos^2 taper.
    void SetOrder(int order) noexcept;
    int GetOrder() const noexcept { return order; }

    // magnitudes: N floats of room, bins 0 .. N/2 - 1 in the first N/2; overwritten.
    // envelope: N floats, one linear value per bin written into both slots of the bin in the
    // packed layout (DC and Nyquist slots both carry the DC value). A spectrum holding a
    // non-finite value gives a flat envelope of 1 without iterating.
    void Compute(float* magnitudes, float* envelope) noexcept;

    // Smoothing passes of the last Compute.
    int GetIterations() const noexcept { return iterations; }

    virtual ~CSpectralEnvelopeV3() = default;

    static void* operator new(std::size_t bytes);
    static void operator delete(void* p) noexcept;

private:
    explicit CSpectralEnvelopeV3(int size) noexcept;
    CSpectralEnvelopeV3(const CSpectralEnvelopeV3&) = delete;
    CSpectralEnvelopeV3& operator=(const CSpectralEnvelopeV3&) = delete;

    void Init();
    bool LogMirror(float* p) noexcept;
    float SmoothOnce(float* p, float* envelope) noexcept;

    int size;
    int order = 0;
    int lifterLength = 0;
    float threshold = 1.0f;
    int iterations = 0;
    vntFloats cepstrum;
    vntFloats previousCepstrum;
    vntFloats lifter;
    vntOwnedFFT fft;
};
