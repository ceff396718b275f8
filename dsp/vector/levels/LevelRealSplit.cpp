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

#ifndef __AVX__
// Lanes in reverse order.
VNT_V Reverse(VNT_V v)
{
    return _mm_shuffle_ps(v, v, _MM_SHUFFLE(0, 1, 2, 3));
}
#endif

// Deinterleave, then Reverse of both parts, with the reversal folded into the shuffles.
void DeinterleaveReversed(const float* p, VNT_V* re, VNT_V* im)
{
    const VNT_V lo = V_LOAD(p), hi = V_LOAD(p + VNT_W);
#ifdef __AVX__
    const VNT_V a = _mm256_permute2f128_ps(lo, hi, 0x13); // values 6 7 | 2 3
    const VNT_V b = _mm256_permute2f128_ps(lo, hi, 0x02); // values 4 5 | 0 1
    *re = _mm256_shuffle_ps(a, b, _MM_SHUFFLE(0, 2, 0, 2));
    *im = _mm256_shuffle_ps(a, b, _MM_SHUFFLE(1, 3, 1, 3));
#else
    *re = _mm_shuffle_ps(hi, lo, _MM_SHUFFLE(0, 2, 0, 2));
    *im = _mm_shuffle_ps(hi, lo, _MM_SHUFFLE(1, 3, 1, 3));
#endif
}

// Interleave of Reverse(re) and Reverse(im).
void InterleaveReversed(float* p, VNT_V re, VNT_V im)
{
#ifdef __AVX__
    // Complex values 0 1 | 4 5 and 2 3 | 6 7, each pair then swapped.
    const __m256d lo = _mm256_permute_pd(_mm256_castps_pd(_mm256_unpacklo_ps(re, im)), 0x5);
    const __m256d hi = _mm256_permute_pd(_mm256_castps_pd(_mm256_unpackhi_ps(re, im)), 0x5);
    V_STORE(p, _mm256_castpd_ps(_mm256_permute2f128_pd(hi, lo, 0x31)));
    V_STORE(p + VNT_W, _mm256_castpd_ps(_mm256_permute2f128_pd(hi, lo, 0x20)));
#else
    Interleave(p, Reverse(re), Reverse(im));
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
        DeinterleaveReversed(z + 2 * j, &zjr, &zji);
        const VNT_V c = V_LOAD(cosines + k), s = V_LOAD(sines + k);
        const VNT_V er = V_ADD(zkr, zjr), ei = V_SUB(zki, zji);
        const VNT_V dr = V_SUB(zkr, zjr), di = V_ADD(zki, zji);
        const VNT_V pr = V_SUB(V_MUL(c, di), V_MUL(s, dr));
        const VNT_V q = V_ADD(V_MUL(c, dr), V_MUL(s, di));
        Interleave(out + 2 * k, V_MUL(vHalf, V_ADD(er, pr)), V_MUL(vHalf, V_SUB(ei, q)));
        const VNT_V xjr = V_MUL(vHalf, V_SUB(er, pr));
        const VNT_V xji = V_MUL(V_SET1(-0.5f), V_ADD(ei, q));
        InterleaveReversed(out + 2 * j, xjr, xji);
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
        DeinterleaveReversed(in + 2 * j, &yr, &yi);
        const VNT_V c = V_LOAD(cosines + k), s = V_LOAD(sines + k);
        const VNT_V er = V_ADD(xr, yr), ei = V_SUB(xi, yi);
        const VNT_V dr = V_SUB(xr, yr), di = V_ADD(xi, yi);
        const VNT_V u = V_ADD(V_MUL(c, di), V_MUL(s, dr));
        const VNT_V v = V_SUB(V_MUL(c, dr), V_MUL(s, di));
        Interleave(z + 2 * k, V_SUB(er, u), V_ADD(ei, v));
        InterleaveReversed(z + 2 * j, V_ADD(er, u), V_SUB(v, ei));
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
namespace
{
// A vector with the arithmetic operators, so that one butterfly serves floats and vectors.
struct Lanes
{
    VNT_V v;
};
Lanes operator+(Lanes a, Lanes b) { return {V_ADD(a.v, b.v)}; }
Lanes operator-(Lanes a, Lanes b) { return {V_SUB(a.v, b.v)}; }
Lanes operator*(Lanes a, Lanes b) { return {V_MUL(a.v, b.v)}; }
Lanes operator-(Lanes a) { return {V_XOR(a.v, V_SET1(-0.0f))}; }

// One butterfly of the inverse by quarters, per lane, for the bins a = m, b = N/2-m,
// c = N/4+m, d = N/4-m (re/im parts) and that m's three twiddles; gives the results for the
// same four bins.
template <typename T>
struct QuarterButterfly
{
    T zar, zai, zbr, zbi, zcr, zci, zdr, zdi;
    QuarterButterfly(T ar, T ai, T br, T bi, T cr, T ci, T dr, T di, T w1r, T w1i, T w2r, T w2i, T w3r, T w3i)
    {
        const T fr = ar - br, fi = ai + bi; // a - conj(b)
        const T gr = ar + br, gi = ai - bi; // a + conj(b)
        const T ur = cr - dr, ui = ci + di; // c - conj(d)
        const T hr = cr + dr, hi = ci - di; // c + conj(d)
        const T jr = gr + hr, ji = gi + hi;
        // (f + i u) and (f - i u) turned by i conj(w1) and i conj(w3); (g - h) by w2.
        const T sr = fr - ui, si = fi + ur;
        const T pr = -(w1r * si + w1i * sr);
        const T pi = w1r * sr - w1i * si;
        const T tr = fr + ui, ti = fi - ur;
        const T qr = -(w3r * ti + w3i * tr);
        const T qi = w3r * tr - w3i * ti;
        const T er = gr - hr, ei = gi - hi;
        const T vr = w2r * er - w2i * ei;
        const T vi = w2r * ei + w2i * er;
        zar = pr + jr;
        zai = pi + ji;
        zdr = jr - pr;
        zdi = pi - ji;
        zcr = qr + vr;
        zci = qi + vi;
        zbr = vr - qr;
        zbi = qi - vi;
    }
};

Lanes Load(const float* p)
{
    return {V_LOAD(p)};
}
} // namespace

void RealQuarterInverse(float* z, const float* in, const float* twiddles, int n)
{
    const int M = n / 4;      // points of each complex transform
    const int rows = n / 8;   // butterflies m = 1 ... rows-1, and the row length of the twiddles
    const float* w1r = twiddles;
    const float* w1i = twiddles + rows;
    const float* w2r = twiddles + 2 * rows;
    const float* w2i = twiddles + 3 * rows;
    const float* w3r = twiddles + 4 * rows;
    const float* w3i = twiddles + 5 * rows;
    {
        // Bins 0, N/4 and N/2 (real).
        const float x2r = 2.0f * in[2 * M], x2i = 2.0f * in[2 * M + 1];
        const float sum = in[0] + in[1], difference = in[0] - in[1];
        z[2 * M] = sum - x2r;
        z[2 * M + 1] = difference + x2i;
        z[0] = sum + x2r;
        z[1] = difference - x2i;
    }
    {
        // Bins N/8 and 3N/8.
        const float kSqrt2 = 1.4142135623730951f;
        const int h = rows;
        const float ar = in[2 * h], br = in[2 * (M + h)], ai = in[2 * h + 1], bi = in[2 * (M + h) + 1];
        const float dr = ar - br, si = ai + bi;
        z[2 * h] = 2.0f * (ar + br);
        z[2 * (M + h)] = 2.0f * (bi - ai);
        z[2 * h + 1] = kSqrt2 * (dr - si);
        z[2 * (M + h) + 1] = -(kSqrt2 * (dr + si));
    }
    int m = 1;
    for (; m + VNT_W <= rows; m += VNT_W)
    {
        // Lanes m ... m+VNT_W-1; the mirrored bins b and d run downwards.
        const int b = 2 * M - m - (VNT_W - 1);
        const int d = M - m - (VNT_W - 1);
        VNT_V ar, ai, br, bi, cr, ci, dr, di;
        Deinterleave(in + 2 * m, &ar, &ai);
        Deinterleave(in + 2 * (M + m), &cr, &ci);
        DeinterleaveReversed(in + 2 * b, &br, &bi);
        DeinterleaveReversed(in + 2 * d, &dr, &di);
        const QuarterButterfly<Lanes> q({ar}, {ai}, {br}, {bi}, {cr}, {ci}, {dr}, {di}, Load(w1r + m),
                                        Load(w1i + m), Load(w2r + m),
                                        Load(w2i + m), Load(w3r + m), Load(w3i + m));
        Interleave(z + 2 * m, q.zar.v, q.zai.v);
        Interleave(z + 2 * (M + m), q.zcr.v, q.zci.v);
        InterleaveReversed(z + 2 * b, q.zbr.v, q.zbi.v);
        InterleaveReversed(z + 2 * d, q.zdr.v, q.zdi.v);
    }
    for (; m < rows; ++m)
    {
        const int b = 2 * M - m, c = M + m, d = M - m;
        const QuarterButterfly<float> q(in[2 * m], in[2 * m + 1], in[2 * b], in[2 * b + 1], in[2 * c],
                                        in[2 * c + 1], in[2 * d], in[2 * d + 1], w1r[m], w1i[m], w2r[m],
                                        w2i[m], w3r[m], w3i[m]);
        z[2 * m] = q.zar;
        z[2 * m + 1] = q.zai;
        z[2 * b] = q.zbr;
        z[2 * b + 1] = q.zbi;
        z[2 * c] = q.zcr;
        z[2 * c + 1] = q.zci;
        z[2 * d] = q.zdr;
        z[2 * d + 1] = q.zdi;
    }
}
} // namespace vnt::VNT_LEVEL_NS
