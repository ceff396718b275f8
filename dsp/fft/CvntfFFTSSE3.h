#pragma once
// Real FFT of the SSE3 level: the FFTW transform on 16-byte aligned buffers, split steps in SSE3.
// Units, latency and threading as CvntfFFT_If.

#include "fft/CvntfFFTAccel.h"

class CvntfFFTSSE3 : public CvntfFFTAccel
{
public:
    CvntfFFTSSE3(int fftSize, int frameSize, int windowType) noexcept;
    ~CvntfFFTSSE3() override;

protected:
    // For the SSE2 level: the same transform with that level's split kernels.
    CvntfFFTSSE3(int fftSize, int frameSize, int windowType, vnt::RealSplitFn forward,
                 vnt::RealSplitFn inverse, vnt::RealQuarterFn quarterInverse) noexcept;
};
