#include "fft/CvntfFFTSSE2.h"

CvntfFFTSSE2::CvntfFFTSSE2(int fftSize, int frameSize, int windowType) noexcept
    : CvntfFFTSSE3(fftSize, frameSize, windowType)
{
}

CvntfFFTSSE2::~CvntfFFTSSE2() = default;
