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
//
// Inverse by quarters (N >= 16): from a packed spectrum X, writes the N/2 complex values z
// whose two backward complex transforms of N/4 points, the first on z[0 ... N/4-1], the
// second on z[N/4 ... N/2-1], give N times the even and odd complex samples (samples 4q, 4q+1
// and 4q+2, 4q+3). That is one radix-4 butterfly pass over the bins k, N/4-k, N/4+k, N/2-k,
// in FFTW's own order of operations for the inverse real transform of N >= 1024, so that the
// two give the same bits. twiddles: six rows of N/8 floats, for m = 0 ... N/8-1 the cos and
// sin of 2 pi m/N, 2 pi 2m/N and 2 pi 3m/N, rounded to float.

namespace vnt
{
using RealSplitFn = void (*)(float* dst, const float* src, const float* cosines, const float* sines, int n);
using RealQuarterFn = void (*)(float* z, const float* src, const float* twiddles, int n);

namespace sse2 { void RealSplitForward(float*, const float*, const float*, const float*, int); void RealSplitInverse(float*, const float*, const float*, const float*, int); void RealQuarterInverse(float*, const float*, const float*, int); }
namespace sse3 { void RealSplitForward(float*, const float*, const float*, const float*, int); void RealSplitInverse(float*, const float*, const float*, const float*, int); void RealQuarterInverse(float*, const float*, const float*, int); }
namespace sse42 { void RealSplitForward(float*, const float*, const float*, const float*, int); void RealSplitInverse(float*, const float*, const float*, const float*, int); void RealQuarterInverse(float*, const float*, const float*, int); }
namespace avx { void RealSplitForward(float*, const float*, const float*, const float*, int); void RealSplitInverse(float*, const float*, const float*, const float*, int); void RealQuarterInverse(float*, const float*, const float*, int); }
} // namespace vnt
