#pragma once
// Real FFT of the SSE4.2 level: the FFTW transform on 16-byte aligned buffers, split steps in SSE4.2.
// Units, latency and threading as CvntfFFT_If.

#include "fft/CvntfFFTAccel.h"

class CvntfFFTSSE4 : public CvntfFFTAccel
{
public:
    CvntfFFTSSE4(int fftSize, int frameSize, int windowType) noexcept;
    ~CvntfFFTSSE4() override;
};
