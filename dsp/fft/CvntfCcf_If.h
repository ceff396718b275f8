#pragma once
// Cross-correlation of two signals of up to maxLength samples each, through one real FFT of
// N = the smallest power of two >= 2 * maxLength (at least 4), so that no lag wraps around.
// Optionally normalised by n * sigma_x * sigma_y. Output: lengths[0] + lengths[1] - 1
// values, lag -(min length - 1) first, then lags 0, 1, ... up to max length - 1.
// No latency. Process allocates nothing and takes no locks; one object per thread.

#include <cstddef>

#include "fft/FFTOwner.h"
#include "vntBlock.h"

class CvntfFFT_If;

class CvntfCcf_If
{
public:
    // 5000003 (and *out null) when maxLength <= 0 or too large; 0 otherwise.
    [[nodiscard]] static int CreateInstance(CvntfCcf_If** out, int maxLength, bool normalise);
    // Deletes *p (null allowed) and clears the pointer.
    static void DestroyInstance(CvntfCcf_If** p) noexcept;

    CvntfCcf_If(const CvntfCcf_If&) = delete;
    CvntfCcf_If& operator=(const CvntfCcf_If&) = delete;
    virtual ~CvntfCcf_If();

    // correlation: lengths[0] + lengths[1] - 1 floats, or null to compute nothing visible.
    // Each length must lie in 1 ... maxLength; otherwise returns 5000003 and writes nothing.
    int Process(float* correlation, const float* x, const float* y, const int lengths[2]) noexcept;

    int GetFFTSize() const noexcept { return m_fftSize; }
    int GetMaxLength() const noexcept { return m_maxLength; }

    static void* operator new(std::size_t bytes);
    static void operator delete(void* p) noexcept;

private:
    CvntfCcf_If(int maxLength, int fftSize, bool normalise) noexcept;
    int Init();
    float NormalisationScale(const float* x, const float* y, int n, const int lengths[2]) const noexcept;

    const int m_maxLength;
    const int m_fftSize;
    const bool m_normalise;
    vntFloats m_x;
    vntFloats m_y;
    vntOwnedFFT m_fft;
};
