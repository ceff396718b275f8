/*
 * Builds the SSE3 level's transform, passing the SSE2 split and quarter-inverse kernels to its
 * protected constructor.
 */
#include "fft/CvntfFFTSSE2.h"

CvntfFFTSSE2::CvntfFFTSSE2(int fftSize, int frameSize, int windowType) noexcept
    : CvntfFFTSSE3(fftSize, frameSize, windowType, vnt::sse2::RealSplitForward, vnt::sse2::RealSplitInverse,
                   vnt::sse2::RealQuarterInverse)
{
}

CvntfFFTSSE2::~CvntfFFTSSE2() = default;
