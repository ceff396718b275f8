/*
 * Binds the shared accelerated FFT to the AVX split routines with 32-byte buffer alignment.
 */
#include "fft/CvntfFFTAVX.h"

CvntfFFTAVX::CvntfFFTAVX(int fftSize, int frameSize, int windowType) noexcept
    : CvntfFFTAccel(fftSize, frameSize, windowType, 32, vnt::avx::RealSplitForward, vnt::avx::RealSplitInverse,
                    vnt::avx::RealQuarterInverse)
{
}

CvntfFFTAVX::~CvntfFFTAVX() = default;
