// Split steps between a complex FFT of N/2 points and the real FFT of N points (see
// fft/RealSplit.h), VNT_W bins from each end of the spectrum per step. The vector and the
// scalar loops round alike (no contraction), so every bin is computed the same way.

#include "fft/RealSplit.h"
#include "vector/levels/LevelKernels.h"

namespace vnt::VNT_LEVEL_NS
{
namespace
{
// 2*VNT_W interleaved floats (VNT_W complex values) into their real and imaginary parts.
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

void Interleave(float* p, VNT_V re, VNT_V im)
{
#ifdef __AVX__
    const VNT_V lo = _mm256_unpacklo_ps(re, im), hi = _mm256_unpackhi_ps(re, im);
    V_STORE(p, _mm256_permute2f128_ps(lo, hi, 0x20));
    V_STORE(p + VNT_W, _mm256_permute2f128_ps(lo, hi, 0x31));
#else
    V_STORE(p, _mm_unpacklo_ps(re, im));
    V_STORE(p + VNT_W, _mm_unpackhi_ps(re, im));
#endif
}

// Lanes in reverse order.
VNT_V Reverse(VNT_V v)
{
#ifdef __AVX__
    return _mm256_permute_ps(_mm256_permute2f128_ps(v, v, 1), 0x1B);
#else
    return _mm_shuffle_ps(v, v, _MM_SHUFFLE(0, 1, 2, 3));
#endif
}
} // namespace

void RealSplitForward(float* out, const float* z, const float* cosines, const float* sines, int n)
{
    const int half = n / 2;    // complex points
    const int quarter = n / 4; // the bin that pairs with itself
    const VNT_V vHalf = V_SET1(0.5f);
    out[0] = z[0] + z[1];
    out[1] = z[0] - z[1];
    int k = 1;
    for (; k + VNT_W <= quarter; k += VNT_W)
    {
        const int j = half - k - (VNT_W - 1); // lowest of the mirrored bins half-k ... j
        VNT_V zkr, zki, zjr, zji;
        Deinterleave(z + 2 * k, &zkr, &zki);
        Deinterleave(z + 2 * j, &zjr, &zji);
        zjr = Reverse(zjr);
        zji = Reverse(zji);
        const VNT_V c = V_LOAD(cosines + k), s = V_LOAD(sines + k);
        const VNT_V er = V_ADD(zkr, zjr), ei = V_SUB(zki, zji);
        const VNT_V dr = V_SUB(zkr, zjr), di = V_ADD(zki, zji);
        const VNT_V pr = V_SUB(V_MUL(c, di), V_MUL(s, dr));
        const VNT_V q = V_ADD(V_MUL(c, dr), V_MUL(s, di));
        Interleave(out + 2 * k, V_MUL(vHalf, V_ADD(er, pr)), V_MUL(vHalf, V_SUB(ei, q)));
        const VNT_V xjr = V_MUL(vHalf, V_SUB(er, pr));
        const VNT_V xji = V_MUL(V_SET1(-0.5f), V_ADD(ei, q));
        Interleave(out + 2 * j, Reverse(xjr), Reverse(xji));
    }
    for (; k < quarter; ++k)
    {
        const int j = half - k;
        const float c = cosines[k], s = sines[k];
        const float er = z[2 * k] + z[2 * j], ei = z[2 * k + 1] - z[2 * j + 1];
        const float dr = z[2 * k] - z[2 * j], di = z[2 * k + 1] + z[2 * j + 1];
        const float pr = c * di - s * dr;
        const float q = c * dr + s * di;
        out[2 * k] = 0.5f * (er + pr);
        out[2 * k + 1] = 0.5f * (ei - q);
        out[2 * j] = 0.5f * (er - pr);
        out[2 * j + 1] = -0.5f * (ei + q);
    }
    out[2 * quarter] = z[2 * quarter];
    out[2 * quarter + 1] = -z[2 * quarter + 1];
}

void RealSplitInverse(float* z, const float* in, const float* cosines, const float* sines, int n)
{
    const int half = n / 2;
    const int quarter = n / 4;
    z[0] = in[0] + in[1];
    z[1] = in[0] - in[1];
    int k = 1;
    for (; k + VNT_W <= quarter; k += VNT_W)
    {
        const int j = half - k - (VNT_W - 1);
        VNT_V xr, xi, yr, yi;
        Deinterleave(in + 2 * k, &xr, &xi);
        Deinterleave(in + 2 * j, &yr, &yi);
        yr = Reverse(yr);
        yi = Reverse(yi);
        const VNT_V c = V_LOAD(cosines + k), s = V_LOAD(sines + k);
        const VNT_V er = V_ADD(xr, yr), ei = V_SUB(xi, yi);
        const VNT_V dr = V_SUB(xr, yr), di = V_ADD(xi, yi);
        const VNT_V u = V_ADD(V_MUL(c, di), V_MUL(s, dr));
        const VNT_V v = V_SUB(V_MUL(c, dr), V_MUL(s, di));
        Interleave(z + 2 * k, V_SUB(er, u), V_ADD(ei, v));
        Interleave(z + 2 * j, Reverse(V_ADD(er, u)), Reverse(V_SUB(v, ei)));
    }
    for (; k < quarter; ++k)
    {
        const int j = half - k;
        const float c = cosines[k], s = sines[k];
        const float er = in[2 * k] + in[2 * j], ei = in[2 * k + 1] - in[2 * j + 1];
        const float dr = in[2 * k] - in[2 * j], di = in[2 * k + 1] + in[2 * j + 1];
        const float u = c * di + s * dr;
        const float v = c * dr - s * di;
        z[2 * k] = er - u;
        z[2 * k + 1] = ei + v;
        z[2 * j] = er + u;
        z[2 * j + 1] = v - ei;
    }
    z[2 * quarter] = 2.0f * in[2 * quarter];
    z[2 * quarter + 1] = -2.0f * in[2 * quarter + 1];
}
} // namespace vnt::VNT_LEVEL_NS
