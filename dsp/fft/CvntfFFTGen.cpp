/*
 * Computes a real FFT of N points by reading the N samples as N/2 complex values and running an
 * in-place complex FFT on them: bit reversal, an optional radix-2 pass, then radix-4 passes. A
 * split step then separates the even and odd halves into the packed real spectrum, and the inverse
 * runs the split inverse before the complex inverse. One table holds both the complex-pass
 * twiddles and the split twiddles, and the first transform after Init fills it. Init must run
 * before any transform, because it allocates that table and the work buffer that Inverse uses.
 */
#include "fft/CvntfFFTGen.h"

#include <cmath>
#include <cstring>
#include <utility>

#include "vector/VectorOps.h"

namespace
{
// Table layout for N = fftSize, M = N/2 complex points:
//   [0, 3M/2)          (cos, sin)(2 pi j / M), j < 3M/4: twiddles of the complex passes
//   [3M/2, 3M/2+M/2+2)  (cos, sin)(2 pi k / N), k <= M/2: twiddles of the split step
int SplitTableOffset(int fftSize) noexcept
{
    // Counted in floats, not complex entries: N = 16 gives M = 8, and the split twiddles start at
    // float 12, right after the 6 complex twiddles (12 floats) of the passes.
    return 3 * (fftSize / 2) / 2;
}

void BitReverse(float* d, int M) noexcept
{
    // j tracks the bit-reversed value of i by adding one at the top bit and carrying downward, and
    // swapping only when i < j exchanges each pair once. For M = 8, i = 1 meets j = 4 and i = 3
    // meets j = 6.
    for (int i = 0, j = 0; i < M; ++i)
    {
        if (i < j)
        {
            std::swap(d[2 * i], d[2 * j]);
            std::swap(d[2 * i + 1], d[2 * j + 1]);
        }
        int bit = M >> 1;
        while (bit > 0 && (j & bit))
        {
            j ^= bit;
            bit >>= 1;
        }
        j |= bit;
    }
}

void Radix2Pass(float* d, int M) noexcept
{
    // Size-2 butterflies on adjacent bit-reversed pairs need no twiddles; this pass runs once when
    // log2 M is odd, so all later passes can be radix-4.
    for (int p = 0; p < M; p += 2)
    {
        float* a = d + 2 * p;
        const float ar = a[0], ai = a[1], br = a[2], bi = a[3];
        a[0] = ar + br;
        a[1] = ai + bi;
        a[2] = ar - br;
        a[3] = ai - bi;
    }
}

// Combines groups of four consecutive size-m transforms, held in bit-reversed block order
// (decimation classes 0, 2, 1, 3), into size-4m transforms. sign = -1 forward, +1 inverse.
template <int sign>
void Radix4Pass(float* d, int M, int m, const float* tw) noexcept
{
    // The table holds e^(2 pi i j/M), so index k*stride gives e^(2 pi i k/(4m)). For M = 32 and m
    // = 2 the stride is 4, and the largest index, 3(m-1)stride = 12, stays below the 3M/4 = 24
    // entries built.
    const int stride = M / (4 * m);
    for (int k = 0; k < m; ++k)
    {
        const float* w1 = tw + 2 * (k * stride);
        const float* w2 = tw + 2 * (2 * k * stride);
        const float* w3 = tw + 2 * (3 * k * stride);
        // sign = -1 negates the stored positive sine, so the forward pass rotates by e^(-2 pi i
        // k/(4m)).
        const float c1 = w1[0], s1 = sign * w1[1];
        const float c2 = w2[0], s2 = sign * w2[1];
        const float c3 = w3[0], s3 = sign * w3[1];
        for (int base = k; base < M; base += 4 * m)
        {
            float* p0 = d + 2 * base;
            float* p1 = p0 + 2 * m;
            float* p2 = p1 + 2 * m;
            float* p3 = p2 + 2 * m;
            const float a0r = p0[0], a0i = p0[1];
            // p2 is read for a1 and p1 for a2 because the blocks are in bit-reversed order: p1
            // holds decimation class 2 and p2 holds class 1.
            const float a1r = c1 * p2[0] - s1 * p2[1], a1i = c1 * p2[1] + s1 * p2[0];
            const float a2r = c2 * p1[0] - s2 * p1[1], a2i = c2 * p1[1] + s2 * p1[0];
            const float a3r = c3 * p3[0] - s3 * p3[1], a3i = c3 * p3[1] + s3 * p3[0];
            const float t0r = a0r + a2r, t0i = a0i + a2i;
            const float t1r = a0r - a2r, t1i = a0i - a2i;
            const float t2r = a1r + a3r, t2i = a1i + a3i;
            const float t3r = a1r - a3r, t3i = a1i - a3i;
            p0[0] = t0r + t2r;
            p0[1] = t0i + t2i;
            p2[0] = t0r - t2r;
            p2[1] = t0i - t2i;
            // sign * i * t3 = (-sign * t3i, sign * t3r)
            p1[0] = t1r - sign * t3i;
            p1[1] = t1i + sign * t3r;
            p3[0] = t1r + sign * t3i;
            p3[1] = t1i - sign * t3r;
        }
    }
}

template <int sign>
void ComplexFFT(float* d, int M, const float* tw) noexcept
{
    BitReverse(d, M);
    // M is a power of two, so this loop counts its exponent. M = 32 gives 5, which is odd, so one
    // radix-2 pass runs first, followed by radix-4 passes with m = 2 and m = 8.
    int log2M = 0;
    while ((1 << log2M) < M)
        ++log2M;
    int m = 1;
    if (log2M & 1)
    {
        Radix2Pass(d, M);
        m = 2;
    }
    for (; m < M; m *= 4)
        Radix4Pass<sign>(d, M, m, tw);
}

void Forward4(float* d) noexcept
{
    // Bin 1 of four real samples is x0 - i x1 - x2 + i x3, so its parts are (x0 - x2, x3 - x1). It
    // is stored after DC and Nyquist.
    const float x0 = d[0], x1 = d[1], x2 = d[2], x3 = d[3];
    d[0] = x0 + x1 + x2 + x3;
    d[1] = x0 - x1 + x2 - x3;
    d[2] = x0 - x2;
    d[3] = x3 - x1;
}

void Inverse4(float* d) noexcept
{
    // The unscaled inverse gives 4 times the signal, and the factor 2 counts bin 1 together with
    // its conjugate, bin 3.
    const float X0 = d[0], X2 = d[1], re = d[2], im = d[3];
    d[0] = X0 + X2 + 2.0f * re;
    d[1] = X0 - X2 - 2.0f * im;
    d[2] = X0 + X2 - 2.0f * re;
    d[3] = X0 - X2 + 2.0f * im;
}

// Spectrum of N real samples from the N/2-point complex spectrum Z of the interleaved pairs.
void SplitForward(float* d, int M, const float* sp) noexcept
{
    const float z0r = d[0], z0i = d[1];
    // The real part of Z[0] sums the even samples and its imaginary part sums the odd samples, so
    // their sum is DC and their difference is Nyquist.
    d[0] = z0r + z0i;
    d[1] = z0r - z0i;
    // Each k also writes its partner bin j = M - k. At k = M/2, j equals k, so the second pair of
    // writes replaces the first.
    for (int k = 1; k <= M / 2; ++k)
    {
        const int j = M - k;
        const float zkr = d[2 * k], zki = d[2 * k + 1], zjr = d[2 * j], zji = d[2 * j + 1];
        // E = (Z[k] + Z*[j]) / 2 is the even samples' spectrum and O = -i (Z[k] - Z*[j]) / 2 is
        // the odd samples'. Bin j is stored as the conjugate of E - W^k O, since X[M-k] = (E - W^k
        // O)*.
        const float er = 0.5f * (zkr + zjr), ei = 0.5f * (zki - zji);
        const float orr = 0.5f * (zki + zji), oi = -0.5f * (zkr - zjr);
        const float c = sp[2 * k], s = sp[2 * k + 1];
        const float wr = c * orr + s * oi, wi = c * oi - s * orr; // e^(-i 2 pi k/N) * O
        d[2 * k] = er + wr;
        d[2 * k + 1] = ei + wi;
        d[2 * j] = er - wr;
        d[2 * j + 1] = wi - ei;
    }
}

// Inverse of SplitForward, scaled by 2 so that the unscaled complex inverse yields N x.
void SplitInverse(float* d, int M, const float* sp) noexcept
{
    // Rebuilds Z[0] doubled: its real part is X0 + X(N/2) and its imaginary part is X0 - X(N/2).
    const float x0 = d[0], xm = d[1];
    d[0] = x0 + xm;
    d[1] = x0 - xm;
    for (int k = 1; k <= M / 2; ++k)
    {
        const int j = M - k;
        const float xkr = d[2 * k], xki = d[2 * k + 1], xjr = d[2 * j], xji = d[2 * j + 1];
        const float er = xkr + xjr, ei = xki - xji;
        const float dr = xkr - xjr, di = xki + xji;
        const float c = sp[2 * k], s = sp[2 * k + 1];
        const float orr = c * dr - s * di, oi = c * di + s * dr; // e^(+i 2 pi k/N) * D
        d[2 * k] = er - oi;
        d[2 * k + 1] = ei + orr;
        d[2 * j] = er + oi;
        d[2 * j + 1] = orr - ei;
    }
}
} // namespace

CvntfFFTGen::CvntfFFTGen(int fftSize, int frameSize, int windowType) noexcept
    : CvntfFFT_If(fftSize, frameSize, windowType)
{
}

CvntfFFTGen::~CvntfFFTGen() = default;

int CvntfFFTGen::InitTransform()
{
    return 0;
}

void CvntfFFTGen::FreeTransform() noexcept {}

void CvntfFFTGen::Init()
{
    AllocateWindow();
    // Sizes are in bytes at 4 per float. Clearing m_tablesBuilt makes the next transform fill the
    // newly allocated table.
    m_table.reset(static_cast<float*>(vntAllocate(4 * TableSize(m_fftSize), 8)));
    m_work.reset(static_cast<float*>(vntAllocate(4 * m_fftSize, 8)));
    m_tablesBuilt = false;
    // InitTransform has nothing to build and returns 0, so m_status is left unchanged.
    m_status |= InitTransform();
}

void CvntfFFTGen::BuildTables() noexcept
{
    const int N = m_fftSize;
    const int M = N / 2;
    constexpr double kTwoPi = 6.283185307179586476925286766559;
    float* tw = m_table;
    for (int j = 0; j < 3 * M / 4; ++j)
    {
        tw[2 * j] = static_cast<float>(std::cos(kTwoPi * j / M));
        tw[2 * j + 1] = static_cast<float>(std::sin(kTwoPi * j / M));
    }
    float* sp = m_table + SplitTableOffset(N);
    // k runs up to M/2 inclusive, matching the split loops, which read sp[2k] for k = 1 ... M/2.
    for (int k = 0; k <= M / 2; ++k)
    {
        sp[2 * k] = static_cast<float>(std::cos(kTwoPi * k / N));
        sp[2 * k + 1] = static_cast<float>(std::sin(kTwoPi * k / N));
    }
    m_tablesBuilt = true;
}

void CvntfFFTGen::RealForward(float* data) noexcept
{
    const int N = m_fftSize;
    // N = 4 gives M = 2, so this size takes the closed form and never reads the table.
    if (N == 4)
        return Forward4(data);
    // The first transform after Init pays for the cos and sin evaluations.
    if (!m_tablesBuilt)
        BuildTables();
    ComplexFFT<-1>(data, N / 2, m_table);
    SplitForward(data, N / 2, m_table + SplitTableOffset(N));
}

void CvntfFFTGen::RealInverse(float* data) noexcept
{
    const int N = m_fftSize;
    if (N == 4)
        return Inverse4(data);
    if (!m_tablesBuilt)
        BuildTables();
    SplitInverse(data, N / 2, m_table + SplitTableOffset(N));
    ComplexFFT<+1>(data, N / 2, m_table);
}

void CvntfFFTGen::Forward(float* spectrum, const float* frame) noexcept
{
    // LoadFrame copies, pads and windows the frame into spectrum, so the transform runs in place
    // there and frame is not written.
    LoadFrame(spectrum, frame);
    RealForward(spectrum);
}

void CvntfFFTGen::Inverse(float* frame, const float* spectrum) noexcept
{
    // Working in m_work leaves spectrum unchanged and allows frame to be the same array. Only the
    // first L of the N results are copied out.
    std::memcpy(m_work, spectrum, sizeof(float) * static_cast<std::size_t>(m_fftSize));
    RealInverse(m_work);
    std::memcpy(frame, m_work, sizeof(float) * static_cast<std::size_t>(m_frameSize));
}
