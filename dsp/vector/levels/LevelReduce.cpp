// Reductions of one accelerated level. Sums run in VNT_W lane accumulators, so they differ
// from the portable single accumulator only by summation order; maxima, minima and their
// indices are exact.

#include "vector/levels/LevelKernels.h"

namespace vnt::VNT_LEVEL_NS
{
namespace
{
float SumLanes(VNT_V v)
{
    float lanes[VNT_W];
    V_STORE(lanes, v);
    float s = 0.0f;
    for (int l = 0; l < VNT_W; ++l)
        s += lanes[l];
    return s;
}

// Index of the first element equal to value; 0 when there is none (value is NaN).
int FirstEqual(const float* src, float value, int n)
{
    const VNT_V v = V_SET1(value);
    int i = 0;
    for (; i + VNT_W <= n; i += VNT_W)
        if (const int mask = V_MOVEMASK(V_CMPEQ(V_LOAD(src + i), v)))
            return i + __builtin_ctz(static_cast<unsigned>(mask));
    for (; i < n; ++i)
        if (src[i] == value)
            return i;
    return 0;
}

float SumSquaredDeviations(const float* src, float mean, int n)
{
    const VNT_V m = V_SET1(mean);
    VNT_V acc = V_ZERO();
    int i = 0;
    for (; i + VNT_W <= n; i += VNT_W)
    {
        const VNT_V d = V_SUB(V_LOAD(src + i), m);
        acc = V_ADD(acc, V_MUL(d, d));
    }
    float s = SumLanes(acc);
    for (; i < n; ++i)
        s += (src[i] - mean) * (src[i] - mean);
    return s;
}
} // namespace

// Lanes start at src[0] and take a value only when it is strictly larger (smaller), exactly
// as the portable loop does, so NaNs are skipped unless src[0] is one. The index is then the
// first element equal to the extreme, which is where the portable loop stops updating.
#define VNT_EXTREME(Name, VPICK, BETTER)                                     \
    void Name(const float* src, float* out, int* index, int n)               \
    {                                                                        \
        VNT_V m = V_SET1(src[0]);                                            \
        int i = 0;                                                           \
        for (; i + VNT_W <= n; i += VNT_W)                                   \
            m = VPICK(V_LOAD(src + i), m);                                   \
        float lanes[VNT_W];                                                  \
        V_STORE(lanes, m);                                                   \
        float best = lanes[0];                                               \
        for (int l = 1; l < VNT_W; ++l)                                      \
            if (lanes[l] BETTER best)                                        \
                best = lanes[l];                                             \
        for (; i < n; ++i)                                                   \
            if (src[i] BETTER best)                                          \
                best = src[i];                                               \
        const int at = FirstEqual(src, best, n);                             \
        *out = src[at];                                                      \
        *index = at;                                                         \
    }

VNT_EXTREME(MaxWithIndex, V_MAX, >)
VNT_EXTREME(MinWithIndex, V_MIN, <)
#undef VNT_EXTREME

void Mean(const float* src, float* mean, int n)
{
    VNT_V acc = V_ZERO();
    int i = 0;
    for (; i + VNT_W <= n; i += VNT_W)
        acc = V_ADD(acc, V_LOAD(src + i));
    float s = SumLanes(acc);
    for (; i < n; ++i)
        s += src[i];
    *mean = s / static_cast<float>(n);
}

void StdDev(const float* src, float* sd, int n)
{
    float mean = 0.0f;
    Mean(src, &mean, n);
    *sd = __builtin_sqrtf(SumSquaredDeviations(src, mean, n) / static_cast<float>(n - 1));
}

void Rms(const float* src, float* rms, int n)
{
    float s = 0.0f;
    DotProduct(src, src, &s, n);
    *rms = __builtin_sqrtf(s / static_cast<float>(n));
}

void DotProduct(const float* a, const float* b, float* result, int n)
{
    VNT_V acc = V_ZERO();
    int i = 0;
    for (; i + VNT_W <= n; i += VNT_W)
        acc = V_ADD(acc, V_MUL(V_LOAD(a + i), V_LOAD(b + i)));
    float s = SumLanes(acc);
    for (; i < n; ++i)
        s += a[i] * b[i];
    *result = s;
}
} // namespace vnt::VNT_LEVEL_NS
