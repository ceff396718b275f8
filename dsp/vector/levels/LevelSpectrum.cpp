// Packed-spectrum kernels of one accelerated level. Bin 0 holds DC and Nyquist as two reals;
// bins 1 ... numBins-1 are interleaved (re, im) pairs from float 2 on. Complex products,
// magnitudes and wrapped phases round exactly like the portable loops; the phase differs
// from the portable atan2 by at most about one unit in the last place.
//
// Magnitude and phase read the input only: the output may be the input itself (bin k's
// result lands at float k <= 2k, written after both of its floats have been read).

#include "vector/levels/LevelKernels.h"

namespace vnt::VNT_LEVEL_NS
{
namespace
{
constexpr float kPi = 3.1415927f;
constexpr float kInvTwoPi = 0.15915494f;
constexpr float kTwoPi = 6.2831855f;
constexpr int kBinsPerStep = VNT_W / 2;

// a * b for VNT_W/2 interleaved complex numbers, rounded like (ar*br - ai*bi, ar*bi + ai*br).
VNT_V ComplexMul(VNT_V a, VNT_V b)
{
#if defined(__AVX__)
    const VNT_V swapped = _mm256_permute_ps(a, 0xB1);
    return _mm256_addsub_ps(V_MUL(a, _mm256_moveldup_ps(b)), V_MUL(swapped, _mm256_movehdup_ps(b)));
#elif defined(__SSE3__)
    const VNT_V swapped = _mm_shuffle_ps(a, a, _MM_SHUFFLE(2, 3, 0, 1));
    return _mm_addsub_ps(V_MUL(a, _mm_moveldup_ps(b)), V_MUL(swapped, _mm_movehdup_ps(b)));
#else
    const VNT_V swapped = _mm_shuffle_ps(a, a, _MM_SHUFFLE(2, 3, 0, 1));
    const VNT_V bre = _mm_shuffle_ps(b, b, _MM_SHUFFLE(2, 2, 0, 0));
    const VNT_V bim = _mm_shuffle_ps(b, b, _MM_SHUFFLE(3, 3, 1, 1));
    const VNT_V negateReal = _mm_setr_ps(-0.0f, 0.0f, -0.0f, 0.0f);
    return V_ADD(V_MUL(a, bre), V_XOR(V_MUL(swapped, bim), negateReal));
#endif
}

// Splits 2*VNT_W interleaved floats (VNT_W bins) into their real and imaginary parts.
void Deinterleave(const float* p, VNT_V* re, VNT_V* im)
{
    const VNT_V lo = V_LOAD(p), hi = V_LOAD(p + VNT_W);
#ifdef __AVX__
    const VNT_V a = _mm256_permute2f128_ps(lo, hi, 0x20);
    const VNT_V b = _mm256_permute2f128_ps(lo, hi, 0x31);
    *re = _mm256_shuffle_ps(a, b, 0x88);
    *im = _mm256_shuffle_ps(a, b, 0xDD);
#else
    *re = _mm_shuffle_ps(lo, hi, _MM_SHUFFLE(2, 0, 2, 0));
    *im = _mm_shuffle_ps(lo, hi, _MM_SHUFFLE(3, 1, 3, 1));
#endif
}

VNT_V Floor(VNT_V v)
{
#if defined(__AVX__)
    return _mm256_floor_ps(v);
#elif defined(__SSE4_1__)
    return _mm_floor_ps(v);
#else
    // Truncate, step down where that rounded up; values of 2^23 and more (and NaN) are
    // already integral and pass unchanged.
    const VNT_V t = _mm_cvtepi32_ps(_mm_cvttps_epi32(v));
    const VNT_V f = V_SUB(t, V_AND(V_CMPGT(t, v), V_SET1(1.0f)));
    const VNT_V small = V_CMPLT(V_ANDNOT(V_SET1(-0.0f), v), V_SET1(8388608.0f));
    return V_SELECT(small, f, v);
#endif
}
} // namespace

void MulSpectrum(float* dst, const float* src, int numBins)
{
    dst[0] *= src[0];
    dst[1] *= src[1];
    int k = 1;
    for (; k + kBinsPerStep <= numBins; k += kBinsPerStep)
        V_STORE(dst + 2 * k, ComplexMul(V_LOAD(dst + 2 * k), V_LOAD(src + 2 * k)));
    for (; k < numBins; ++k)
    {
        const float ar = dst[2 * k], ai = dst[2 * k + 1];
        const float br = src[2 * k], bi = src[2 * k + 1];
        dst[2 * k] = ar * br - ai * bi;
        dst[2 * k + 1] = ar * bi + ai * br;
    }
}

void MulAddSpectrum(float* dst, const float* a, const float* b, int numBins)
{
    dst[0] += a[0] * b[0];
    dst[1] += a[1] * b[1];
    int k = 1;
    for (; k + kBinsPerStep <= numBins; k += kBinsPerStep)
        V_STORE(dst + 2 * k, V_ADD(V_LOAD(dst + 2 * k), ComplexMul(V_LOAD(a + 2 * k), V_LOAD(b + 2 * k))));
    for (; k < numBins; ++k)
    {
        const float ar = a[2 * k], ai = a[2 * k + 1];
        const float br = b[2 * k], bi = b[2 * k + 1];
        dst[2 * k] += ar * br - ai * bi;
        dst[2 * k + 1] += ar * bi + ai * br;
    }
}

void Magnitude(float* mag, const float* packed, int numBins)
{
    const float dc = __builtin_fabsf(packed[0]);
    int k = 1;
    for (; k + VNT_W <= numBins; k += VNT_W)
    {
        VNT_V re, im;
        Deinterleave(packed + 2 * k, &re, &im);
        V_STORE(mag + k, V_SQRT(V_ADD(V_MUL(re, re), V_MUL(im, im))));
    }
    for (; k < numBins; ++k)
    {
        const float re = packed[2 * k], im = packed[2 * k + 1];
        mag[k] = __builtin_sqrtf(re * re + im * im);
    }
    mag[0] = dc;
}

namespace
{
using Atan2Fn = const VNT_V (*)(VNT_V, VNT_V); // SLEEF declares its results const

void PhaseWith(Atan2Fn atan2, float* phase, const float* packed, int numBins)
{
    int k = 1;
    for (; k + VNT_W <= numBins; k += VNT_W)
    {
        VNT_V re, im;
        Deinterleave(packed + 2 * k, &re, &im);
        V_STORE(phase + k, atan2(im, re));
    }
    if (k < numBins)
    {
        // The last bins go through the same vector code, from a zero-padded copy.
        float re[VNT_W] = {}, im[VNT_W] = {}, out[VNT_W];
        const int rest = numBins - k;
        for (int j = 0; j < rest; ++j)
        {
            re[j] = packed[2 * (k + j)];
            im[j] = packed[2 * (k + j) + 1];
        }
        V_STORE(out, atan2(V_LOAD(im), V_LOAD(re)));
        for (int j = 0; j < rest; ++j)
            phase[k + j] = out[j];
    }
    phase[0] = kPi;
}
} // namespace

void Phase(float* phase, const float* packed, int numBins)
{
    PhaseWith(VNT_ATAN2, phase, packed, numBins);
}

#ifdef __AVX__
// SLEEF's AVX2 and FMA build of the same function: 256-bit integer steps and fused
// multiply-adds, about twice as fast; it rounds a little differently (within its 1 ulp).
void PhaseAvx2Fma(float* phase, const float* packed, int numBins)
{
    PhaseWith(Sleef_atan2f8_u10avx2, phase, packed, numBins);
}
#endif

void WrapPhase(float* dst, const float* src, int n)
{
    const VNT_V pi = V_SET1(kPi), twoPi = V_SET1(kTwoPi), minusInvTwoPi = V_SET1(-kInvTwoPi);
    int i = 0;
    for (; i + VNT_W <= n; i += VNT_W)
    {
        const VNT_V x = V_ADD(V_LOAD(src + i), pi);
        V_STORE(dst + i, V_ADD(V_ADD(x, pi), V_MUL(twoPi, Floor(V_MUL(x, minusInvTwoPi)))));
    }
    for (; i < n; ++i)
    {
        const float x = src[i] + kPi;
        dst[i] = x + kPi + kTwoPi * __builtin_floorf(-x * kInvTwoPi);
    }
}
} // namespace vnt::VNT_LEVEL_NS
