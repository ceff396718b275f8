// Exponential, logarithm, sine and cosine of one accelerated level, from SLEEF's vector
// functions of the same instruction set: the 1-ulp variants, except the logarithm, whose
// 1-ulp variant is slower than the C library's scalar logf; its 3.5-ulp variant (measured at
// most 2.8 ulp) is 1.2 to 2.6 times faster. Tails go through the same vector function from a
// padded copy, so every element of a call is computed the same way.

#include "vector/levels/LevelKernels.h"

namespace vnt::VNT_LEVEL_NS
{
void Exp(float* p, int n)
{
    int i = 0;
    for (; i + VNT_W <= n; i += VNT_W)
        V_STORE(p + i, VNT_EXP(V_LOAD(p + i)));
    if (i < n)
    {
        float buf[VNT_W] = {};
        for (int j = i; j < n; ++j)
            buf[j - i] = p[j];
        V_STORE(buf, VNT_EXP(V_LOAD(buf)));
        for (int j = i; j < n; ++j)
            p[j] = buf[j - i];
    }
}

void LogFloor(float* p, float floor, float replacement, int n)
{
    const VNT_V vf = V_SET1(floor), vr = V_SET1(replacement);
    int i = 0;
    for (; i + VNT_W <= n; i += VNT_W)
    {
        const VNT_V x = V_LOAD(p + i);
        V_STORE(p + i, VNT_LOG(V_SELECT(V_CMPLT(x, vf), vr, x)));
    }
    if (i < n)
    {
        float buf[VNT_W];
        for (int j = 0; j < VNT_W; ++j)
            buf[j] = 1.0f;
        for (int j = i; j < n; ++j)
            buf[j - i] = p[j] < floor ? replacement : p[j];
        V_STORE(buf, VNT_LOG(V_LOAD(buf)));
        for (int j = i; j < n; ++j)
            p[j] = buf[j - i];
    }
}

void SinCos(float* sinOut, float* cosOut, const float* x, int n)
{
    int i = 0;
    for (; i + VNT_W <= n; i += VNT_W)
    {
        const auto sc = VNT_SINCOS(V_LOAD(x + i));
        V_STORE(sinOut + i, sc.x);
        V_STORE(cosOut + i, sc.y);
    }
    if (i < n)
    {
        float buf[VNT_W] = {}, s[VNT_W], c[VNT_W];
        for (int j = i; j < n; ++j)
            buf[j - i] = x[j];
        const auto sc = VNT_SINCOS(V_LOAD(buf));
        V_STORE(s, sc.x);
        V_STORE(c, sc.y);
        for (int j = i; j < n; ++j)
        {
            sinOut[j] = s[j - i];
            cosOut[j] = c[j - i];
        }
    }
}
} // namespace vnt::VNT_LEVEL_NS
