// The portable level: plain loops in index order with single-precision accumulators. These
// define the results every accelerated level must reproduce up to rounding.

#include <cmath>
#include <limits>
#include <new>

#include "fft/FFTLevels.h"
#include "vector/VectorLevels.h"
#include "vector/VectorOps.h"
#include "vector/VectorOpsGeneric.h"
#include "vocoder/SynthesisBlocks.h"

namespace vnt::generic
{
namespace
{
// Float constants keep Phase and WrapPhase entirely in single precision, like the accelerated
// kernels that must match them.
constexpr float kPi = 3.1415927f;
constexpr float kInvTwoPi = 0.15915494f;
constexpr float kTwoPi = 6.2831855f;
} // namespace

// vntAllocate raises alignments below 8 to 8, refuses non-powers of two and returns zeroed memory;
// 536870911 floats is the most accepted, since four times that still fits an int.
float* AllocateFloats(int numFloats, int alignment)
{
    // 4 * numFloats must stay an int byte count: refuse what cannot be expressed.
    if (numFloats < 0 || numFloats > std::numeric_limits<int>::max() / 4)
        throw std::bad_alloc();
    return static_cast<float*>(vntAllocate(4 * numFloats, alignment));
}

// The portable level's 8-byte allocator; MakeTable swaps in 16- or 32-byte versions for the
// accelerated levels.
float* Allocate(int numFloats)
{
    return AllocateFloats(numFloats, 8);
}

// Nulls the caller's pointer, so a repeated call on it does nothing.
void Free(float** p)
{
    if (*p)
        vntDeallocate(*p);
    *p = nullptr;
}

void SetZero(float* p, int n)
{
    for (int i = 0; i < n; ++i)
        p[i] = 0.0f;
}

// src[0] is read before the loop, so n must be at least 1; the strict test keeps the first of
// equal maxima, e.g. {2, 5, 5} gives index 1.
void MaxWithIndex(const float* src, float* max, int* index, int n)
{
    float m = src[0];
    int at = 0;
    for (int i = 1; i < n; ++i)
        if (src[i] > m)
        {
            m = src[i];
            at = i;
        }
    *max = m;
    *index = at;
}

void MinWithIndex(const float* src, float* min, int* index, int n)
{
    float m = src[0];
    int at = 0;
    for (int i = 1; i < n; ++i)
        if (src[i] < m)
        {
            m = src[i];
            at = i;
        }
    *min = m;
    *index = at;
}

void Mean(const float* src, float* mean, int n)
{
    float s = 0.0f;
    for (int i = 0; i < n; ++i)
        s += src[i];
    *mean = s / static_cast<float>(n);
}

// Divides by n - 1: {1, 3} has mean 2 and squared deviations summing to 2, so sd is sqrt(2) ≈
// 1.414; n must be at least 2.
void StdDev(const float* src, float* sd, int n)
{
    float mean = 0.0f;
    Mean(src, &mean, n);
    float s = 0.0f;
    for (int i = 0; i < n; ++i)
    {
        const float d = src[i] - mean;
        s += d * d;
    }
    *sd = std::sqrt(s / static_cast<float>(n - 1));
}

void Rms(const float* src, float* rms, int n)
{
    float s = 0.0f;
    for (int i = 0; i < n; ++i)
        s += src[i] * src[i];
    *rms = std::sqrt(s / static_cast<float>(n));
}

void ElementMax(float* dst, const float* src, int n)
{
    for (int i = 0; i < n; ++i)
        dst[i] = dst[i] < src[i] ? src[i] : dst[i];
}

void Add(float* dst, const float* src, int n)
{
    for (int i = 0; i < n; ++i)
        dst[i] += src[i];
}

void AddConst(float* p, float c, int n)
{
    for (int i = 0; i < n; ++i)
        p[i] += c;
}

void Sub(float* dst, const float* src, int n)
{
    for (int i = 0; i < n; ++i)
        dst[i] -= src[i];
}

void Mul(float* dst, const float* src, int n)
{
    for (int i = 0; i < n; ++i)
        dst[i] *= src[i];
}

// Example: p 1, envelope 4, scale 0.5 gives e 2, p 2 and d 0, so each d is non-negative; a NaN d
// fails the > test, and n of 0 leaves -infinity.
void RaiseToEnvelope(float* p, float* envelope, float scale, float* excess, int n)
{
    float largest = -INFINITY;
    for (int i = 0; i < n; ++i)
    {
        const float e = envelope[i] * scale;
        const float x = p[i] < e ? e : p[i];
        const float d = x - e;
        largest = d > largest ? d : largest;
        envelope[i] = e;
        p[i] = x;
    }
    *excess = largest;
}

void MulConst(float* p, float c, int n)
{
    for (int i = 0; i < n; ++i)
        p[i] *= c;
}

void Div(float* dst, const float* src, int n)
{
    for (int i = 0; i < n; ++i)
        dst[i] /= src[i];
}

void MulAdd(float* dst, const float* a, const float* b, int n)
{
    for (int i = 0; i < n; ++i)
        dst[i] += a[i] * b[i];
}

void Abs(float* p, int n)
{
    for (int i = 0; i < n; ++i)
        p[i] = std::fabs(p[i]);
}

void Exp(float* p, int n)
{
    for (int i = 0; i < n; ++i)
        p[i] = std::exp(p[i]);
}

void Sqrt(float* p, int n)
{
    for (int i = 0; i < n; ++i)
        p[i] = std::sqrt(p[i]);
}

// Values below floor become log(replacement); a NaN fails the test and stays NaN.
void LogFloor(float* p, float floor, float replacement, int n)
{
    for (int i = 0; i < n; ++i)
        p[i] = std::log(p[i] < floor ? replacement : p[i]);
}

void DotProduct(const float* a, const float* b, float* result, int n)
{
    float s = 0.0f;
    for (int i = 0; i < n; ++i)
        s += a[i] * b[i];
    *result = s;
}

void ThresholdBelow(float* p, float level, float value, int n)
{
    for (int i = 0; i < n; ++i)
        if (p[i] < level)
            p[i] = value;
}

void ThresholdAbove(float* p, float level, float value, int n)
{
    for (int i = 0; i < n; ++i)
        if (p[i] > level)
            p[i] = value;
}

// Packed pair 0 holds the real DC and Nyquist values and pair k the complex bin k, whose imaginary
// part comes from im[k - 1]. For n of 8 the result is re0, re4, re1, im0, re2, im1, re3, im2.
void SplitToPacked(float* packed, const float* re, const float* im, int n)
{
    const int half = n / 2;
    // Write DC/Nyquist last: packed may not alias re or im, but keep the read order simple.
    for (int k = 1; k < half; ++k)
    {
        packed[2 * k] = re[k];
        packed[2 * k + 1] = im[k - 1];
    }
    packed[0] = re[0];
    packed[1] = re[half];
}

void PackedToSplit(float* re, float* im, const float* packed, int n)
{
    const int half = n / 2;
    re[0] = packed[0];
    re[half] = packed[1];
    for (int k = 1; k < half; ++k)
    {
        re[k] = packed[2 * k];
        im[k - 1] = packed[2 * k + 1];
    }
}

void AddComplex(float* dst, const float* src, int numBins)
{
    Add(dst, src, 2 * numBins);
}

// Pair 0's two reals are scaled separately; other pairs are complex products, e.g. (1+2i)(3+4i) =
// -5+10i.
void MulSpectrum(float* dst, const float* src, int numBins)
{
    dst[0] *= src[0];
    dst[1] *= src[1];
    for (int k = 1; k < numBins; ++k)
    {
        const float ar = dst[2 * k], ai = dst[2 * k + 1];
        const float br = src[2 * k], bi = src[2 * k + 1];
        dst[2 * k] = ar * br - ai * bi;
        dst[2 * k + 1] = ar * bi + ai * br;
    }
}

void Nop() {}

void Phase(float* phase, const float* packed, int numBins)
{
    // Bin k's inputs sit at 2k and 2k+1 >= k, so ascending order is safe in place.
    for (int k = 1; k < numBins; ++k)
        phase[k] = std::atan2(packed[2 * k + 1], packed[2 * k]);
    // Bin 0 gets π whatever packed[0] holds; the Nyquist value has no phase entry.
    phase[0] = kPi;
}

void MulAddSpectrum(float* dst, const float* a, const float* b, int numBins)
{
    dst[0] += a[0] * b[0];
    dst[1] += a[1] * b[1];
    for (int k = 1; k < numBins; ++k)
    {
        const float ar = a[2 * k], ai = a[2 * k + 1];
        const float br = b[2 * k], bi = b[2 * k + 1];
        dst[2 * k] += ar * br - ai * bi;
        dst[2 * k + 1] += ar * bi + ai * br;
    }
}

// Each mag[k] lands at or below the index 2k it reads, so mag may be packed itself; mag[0] is the
// DC's absolute value and the Nyquist term goes unreported.
void Magnitude(float* mag, const float* packed, int numBins)
{
    const float dc = std::fabs(packed[0]);
    for (int k = 1; k < numBins; ++k)
    {
        const float re = packed[2 * k], im = packed[2 * k + 1];
        mag[k] = std::sqrt(re * re + im * im);
    }
    mag[0] = dc;
}

// Pair 0 holds two reals, so only pairs 1 to numFloats/2 - 1 are negated.
void Conjugate(float* packed, int numFloats)
{
    for (int k = 1; k < numFloats / 2; ++k)
        packed[2 * k + 1] = -packed[2 * k + 1];
}

// Shifts by π, drops whole turns with floor and shifts back, into (-π, π] up to rounding: 4 gives
// x ≈ 7.142, floor(-1.137) = -2 and a result of ≈ -2.283.
void WrapPhase(float* dst, const float* src, int n)
{
    for (int i = 0; i < n; ++i)
    {
        const float x = src[i] + kPi;
        dst[i] = x + kPi + kTwoPi * std::floor(-x * kInvTwoPi);
    }
}

void SinCos(float* sinOut, float* cosOut, const float* x, int n)
{
    for (int i = 0; i < n; ++i)
    {
        const float v = x[i];
        sinOut[i] = std::sin(v);
        cosOut[i] = std::cos(v);
    }
}

int RealIndex(int bin)
{
    return 2 * bin;
}

int ImagIndex(int bin)
{
    return 2 * bin + 1;
}

int SynthesisBlocks(const SynthesisBlockArgs&, int*)
{
    return 1;
}

// Collects bins from 1 up whose target's state is kVntHeld, or kVntOnset when onsetsShifted. count
// is raised before the packed writes, so the first bin lands at packed[2] and [3] and pair 0 is
// left untouched; packed needs 2 * numBins floats.
int OwnPhaseBins(const int* targets, const VntTransientState_t* states, const float* spectrum, int numBins,
                 bool onsetsShifted, int* bins, float* packed)
{
    int count = 0;
    for (int i = 1; i < numBins; ++i)
    {
        const VntTransientState_t state = states[targets[i]];
        if (state == kVntHeld || (state == kVntOnset && onsetsShifted))
        {
            bins[count++] = i;
            packed[2 * count] = spectrum[2 * i];
            packed[2 * count + 1] = spectrum[2 * i + 1];
        }
    }
    return count;
}

// MakeTable calls this first and then overwrites the kernels, allocator, FFT pair and level for an
// accelerated level, so these act as its defaults.
void FillTable(vntfVectorOps_t& t)
{
    VNT_LEVEL_KERNELS(VNT_ASSIGN_KERNEL)
    t.vntfAllocate = Allocate;
    t.vntfFree = Free;
    t.vntfSplitToPacked = SplitToPacked;
    t.vntfPackedToSplit = PackedToSplit;
    t.vntfAddComplex = AddComplex;
    t.vntfNop = Nop;
    t.vntfConjugate = Conjugate;
    t.vntfRealIndex = RealIndex;
    t.vntfImagIndex = ImagIndex;
    t.vntfCreateFFT = vntfCreateFFTGen;
    t.vntfDestroyFFT = vntfDestroyFFTGen;
    t.vntfSynthesisBlocks = SynthesisBlocks;
    t.vntfOwnPhaseBins = OwnPhaseBins;
    t.level = kVntLevelPortable;
}
} // namespace vnt::generic

// Built once on the first call through thread-safe static initialisation; every call returns the
// same address, which vntfInitVectorOps publishes.
const vntfVectorOps_t* vnt::vntfInitGeneric()
{
    static const vntfVectorOps_t table = [] {
        vntfVectorOps_t t{};
        generic::FillTable(t);
        return t;
    }();
    return &table;
}
