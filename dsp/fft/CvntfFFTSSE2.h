#pragma once
// Real FFT of the SSE2 level: the SSE3 level's transform with SSE2 split steps, under a type
// of its own, so that each level's destroy function accepts only its own objects.
// Units, latency and threading as CvntfFFT_If.

#include "fft/CvntfFFTSSE3.h"

class CvntfFFTSSE2 : public CvntfFFTSSE3
{
public:
    CvntfFFTSSE2(int fftSize, int frameSize, int windowType) noexcept;
    ~CvntfFFTSSE2() override;
};
