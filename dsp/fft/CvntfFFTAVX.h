#pragma once
// Real FFT of the AVX level: the FFTW transform on 32-byte aligned buffers, split steps in AVX.
// Units, latency and threading as CvntfFFT_If.

#include "fft/CvntfFFTAccel.h"

class CvntfFFTAVX : public CvntfFFTAccel
{
public:
    CvntfFFTAVX(int fftSize, int frameSize, int windowType) noexcept;
    ~CvntfFFTAVX() override;
};
