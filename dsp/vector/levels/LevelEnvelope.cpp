// The spectral envelope's raise step of one accelerated level: the same operations per
// element as the portable loop, so envelope and p get its bits; the largest excess is the
// same value (only the sign of a zero excess may depend on the order it was found in).

#include "vector/levels/LevelKernels.h"

namespace vnt::VNT_LEVEL_NS
{
void RaiseToEnvelope(float* p, float* envelope, float scale, float* excess, int n)
{
    const VNT_V vScale = V_SET1(scale);
    VNT_V vExcess = V_SET1(-__builtin_inff());
    int i = 0;
    for (; i + VNT_W <= n; i += VNT_W)
    {
        const VNT_V e = V_MUL(V_LOAD(envelope + i), vScale);
        VNT_V x = V_LOAD(p + i);
        // max(a, b) is a > b ? a : b, NaNs included: "x < e ? e : x" is max(e, x).
        x = V_MAX(e, x);
        const VNT_V d = V_SUB(x, e);
        vExcess = V_MAX(d, vExcess);
        V_STORE(envelope + i, e);
        V_STORE(p + i, x);
    }
    float lanes[VNT_W];
    V_STORE(lanes, vExcess);
    float largest = lanes[0];
    for (int j = 1; j < VNT_W; ++j)
        largest = lanes[j] > largest ? lanes[j] : largest;
    for (; i < n; ++i)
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
} // namespace vnt::VNT_LEVEL_NS
