#include "fft/CvntfFFTSSE3.h"

CvntfFFTSSE3::CvntfFFTSSE3(int fftSize, int frameSize, int windowType) noexcept
    : CvntfFFTAccel(fftSize, frameSize, windowType, 16, vnt::sse3::RealSplitForward, vnt::sse3::RealSplitInverse)
{
}

CvntfFFTSSE3::CvntfFFTSSE3(int fftSize, int frameSize, int windowType, vnt::RealSplitFn forward,
                           vnt::RealSplitFn inverse) noexcept
    : CvntfFFTAccel(fftSize, frameSize, windowType, 16, forward, inverse)
{
}

CvntfFFTSSE3::~CvntfFFTSSE3() = default;
