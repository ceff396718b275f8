/*
 * Sets up the accelerated transform with 16-byte alignment and the SSE3 split and quarter-inverse
 * kernels. The second constructor takes its kernels from a subclass and keeps the same alignment.
 */
#include "fft/CvntfFFTSSE3.h"

CvntfFFTSSE3::CvntfFFTSSE3(int fftSize, int frameSize, int windowType) noexcept
    : CvntfFFTAccel(fftSize, frameSize, windowType, 16, vnt::sse3::RealSplitForward, vnt::sse3::RealSplitInverse,
                    vnt::sse3::RealQuarterInverse)
{
}

CvntfFFTSSE3::CvntfFFTSSE3(int fftSize, int frameSize, int windowType, vnt::RealSplitFn forward,
                           vnt::RealSplitFn inverse, vnt::RealQuarterFn quarterInverse) noexcept
    : CvntfFFTAccel(fftSize, frameSize, windowType, 16, forward, inverse, quarterInverse)
{
}

CvntfFFTSSE3::~CvntfFFTSSE3() = default;
