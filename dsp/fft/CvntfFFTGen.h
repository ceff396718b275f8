#pragma once
// Portable real FFT of the library (processor level 0): a radix-4 complex FFT of N/2 points
// (radix-2 first pass when log2(N/2) is odd) and a split step that turns it into the
// spectrum of N real samples; N = 4 takes a direct path. Twiddle tables are built by the
// first transform and kept. Units, latency and threading as CvntfFFT_If.

#include "fft/CvntfFFT_If.h"

class CvntfFFTGen : public CvntfFFT_If
{
public:
    CvntfFFTGen(int fftSize, int frameSize, int windowType) noexcept;
    ~CvntfFFTGen() override;

    void Forward(float* spectrum, const float* frame) noexcept override;
    void Inverse(float* frame, const float* spectrum) noexcept override;
    int InitTransform() override;
    void FreeTransform() noexcept override;
    void Init() override;

    // Floats of the twiddle table for an N-point transform.
    static int TableSize(int fftSize) noexcept { return 5 * fftSize / 4 + 2; }

private:
    void BuildTables() noexcept;
    void RealForward(float* data) noexcept;
    void RealInverse(float* data) noexcept;

    vntAligned<float> m_table;  // complex twiddles of the N/2-point FFT, then split twiddles
    vntAligned<float> m_work;   // N floats for Inverse, which must not change its input
    bool m_tablesBuilt = false;
};
