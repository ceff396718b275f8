#include "fft/CvntfFFTSSE3.h"

CvntfFFTSSE3::CvntfFFTSSE3(int fftSize, int frameSize, int windowType) noexcept
    : CvntfFFTAccel(fftSize, frameSize, windowType, 16)
{
}

CvntfFFTSSE3::~CvntfFFTSSE3() = default;
