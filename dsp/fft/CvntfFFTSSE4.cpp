/*
 * Sets up the accelerated transform with 16-byte alignment and the SSE4.2 split and
 * quarter-inverse kernels.
 */
#include "fft/CvntfFFTSSE4.h"

CvntfFFTSSE4::CvntfFFTSSE4(int fftSize, int frameSize, int windowType) noexcept
    : CvntfFFTAccel(fftSize, frameSize, windowType, 16, vnt::sse42::RealSplitForward,
                    vnt::sse42::RealSplitInverse, vnt::sse42::RealQuarterInverse)
{
}

CvntfFFTSSE4::~CvntfFFTSSE4() = default;
