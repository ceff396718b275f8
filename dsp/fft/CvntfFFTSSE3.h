#pragma once
// Real FFT of the SSE3 level: the FFTW transform on 16-byte aligned buffers.
// Units, latency and threading as CvntfFFT_If.

#include "fft/CvntfFFTAccel.h"

class CvntfFFTSSE3 : public CvntfFFTAccel
{
public:
    CvntfFFTSSE3(int fftSize, int frameSize, int windowType) noexcept;
    ~CvntfFFTSSE3() override;
};
