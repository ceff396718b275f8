#pragma once
// The split steps that turn a complex FFT of N/2 points into the real FFT of N points, per
// accelerated level (dsp/vector/levels/LevelRealSplit.cpp, built once per instruction set).
//
// z is the N real samples read as N/2 complex values. Forward: z holds their unscaled
// forward transform Z; writes the packed real spectrum (DC, Nyquist, then re/im of bins
// 1 ... N/2-1) as X[k] = (Z[k] + Z*[N/2-k] - i W^k (Z[k] - Z*[N/2-k])) / 2, W = e^(-2 pi i/N),
// the same operations in the same order as FFTW's own real transform of N >= 64, so that
// both give the same bits. Inverse: from a packed spectrum, writes the N/2 complex values
// whose unscaled backward transform is N times the signal (interleaved, as real samples).
// cosines and sines: cos and sin(2 pi k/N) for k = 0 ... N/4, rounded to float. N >= 8.

namespace vnt
{
using RealSplitFn = void (*)(float* dst, const float* src, const float* cosines, const float* sines, int n);

namespace sse2 { void RealSplitForward(float*, const float*, const float*, const float*, int); void RealSplitInverse(float*, const float*, const float*, const float*, int); }
namespace sse3 { void RealSplitForward(float*, const float*, const float*, const float*, int); void RealSplitInverse(float*, const float*, const float*, const float*, int); }
namespace sse42 { void RealSplitForward(float*, const float*, const float*, const float*, int); void RealSplitInverse(float*, const float*, const float*, const float*, int); }
namespace avx { void RealSplitForward(float*, const float*, const float*, const float*, int); void RealSplitInverse(float*, const float*, const float*, const float*, int); }
} // namespace vnt
