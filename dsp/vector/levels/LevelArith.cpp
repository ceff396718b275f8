// Element-wise kernels of one accelerated level. Each rounds exactly like the portable loop,
// so the results are bit-identical to it.

#include "vector/levels/LevelKernels.h"

namespace vnt::VNT_LEVEL_NS
{
namespace
{
// True when dst starts inside src ahead of it: the portable loop then reads values it wrote
// itself a few steps earlier, which a whole-vector step would not, so run it scalar.
bool ReadsOwnWrites(const float* dst, const float* src, int n)
{
    const auto d = reinterpret_cast<__UINTPTR_TYPE__>(dst);
    const auto s = reinterpret_cast<__UINTPTR_TYPE__>(src);
    return d > s && d < s + static_cast<__UINTPTR_TYPE__>(n) * sizeof(float);
}
} // namespace

// One macro per shape keeps the thirteen loops alike; every one ends in a scalar tail.
#define VNT_BINARY_OP(Name, VEXPR, SEXPR)                                    \
    void Name(float* dst, const float* src, int n)                           \
    {                                                                        \
        int i = 0;                                                           \
        if (!ReadsOwnWrites(dst, src, n))                                    \
            for (; i + VNT_W <= n; i += VNT_W)                               \
            {                                                                \
                const VNT_V x = V_LOAD(dst + i), y = V_LOAD(src + i);        \
                V_STORE(dst + i, VEXPR);                                     \
            }                                                                \
        for (; i < n; ++i)                                                   \
        {                                                                    \
            const float x = dst[i], y = src[i];                              \
            dst[i] = SEXPR;                                                  \
        }                                                                    \
    }

// max(y, x) keeps x unless y > x: the portable "dst < src ? src : dst", NaNs included.
VNT_BINARY_OP(ElementMax, V_MAX(y, x), x < y ? y : x)
VNT_BINARY_OP(Add, V_ADD(x, y), x + y)
VNT_BINARY_OP(Sub, V_SUB(x, y), x - y)
VNT_BINARY_OP(Mul, V_MUL(x, y), x * y)
VNT_BINARY_OP(Div, V_DIV(x, y), x / y)
#undef VNT_BINARY_OP

#define VNT_UNARY_OP(Name, ARGS, SETUP, VEXPR, SEXPR)                        \
    void Name ARGS                                                           \
    {                                                                        \
        SETUP;                                                               \
        int i = 0;                                                           \
        for (; i + VNT_W <= n; i += VNT_W)                                   \
        {                                                                    \
            const VNT_V x = V_LOAD(p + i);                                   \
            V_STORE(p + i, VEXPR);                                           \
        }                                                                    \
        for (; i < n; ++i)                                                   \
        {                                                                    \
            const float x = p[i];                                            \
            p[i] = SEXPR;                                                    \
        }                                                                    \
    }

VNT_UNARY_OP(AddConst, (float* p, float c, int n), const VNT_V vc = V_SET1(c), V_ADD(x, vc), x + c)
VNT_UNARY_OP(MulConst, (float* p, float c, int n), const VNT_V vc = V_SET1(c), V_MUL(x, vc), x * c)
VNT_UNARY_OP(Abs, (float* p, int n), const VNT_V sign = V_SET1(-0.0f), V_ANDNOT(sign, x),
             __builtin_fabsf(x))
VNT_UNARY_OP(Sqrt, (float* p, int n), (void)0, V_SQRT(x), __builtin_sqrtf(x))
VNT_UNARY_OP(ThresholdBelow, (float* p, float level, float value, int n),
             const VNT_V vl = V_SET1(level); const VNT_V vv = V_SET1(value),
             V_SELECT(V_CMPLT(x, vl), vv, x), x < level ? value : x)
VNT_UNARY_OP(ThresholdAbove, (float* p, float level, float value, int n),
             const VNT_V vl = V_SET1(level); const VNT_V vv = V_SET1(value),
             V_SELECT(V_CMPGT(x, vl), vv, x), x > level ? value : x)
#undef VNT_UNARY_OP

void SetZero(float* p, int n)
{
    const VNT_V z = V_ZERO();
    int i = 0;
    for (; i + VNT_W <= n; i += VNT_W)
        V_STORE(p + i, z);
    for (; i < n; ++i)
        p[i] = 0.0f;
}

void MulAdd(float* dst, const float* a, const float* b, int n)
{
    int i = 0;
    if (!ReadsOwnWrites(dst, a, n) && !ReadsOwnWrites(dst, b, n))
        for (; i + VNT_W <= n; i += VNT_W)
            V_STORE(dst + i, V_ADD(V_LOAD(dst + i), V_MUL(V_LOAD(a + i), V_LOAD(b + i))));
    for (; i < n; ++i)
        dst[i] += a[i] * b[i];
}
} // namespace vnt::VNT_LEVEL_NS
