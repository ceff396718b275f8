// Writes this level's kernels into a table; the portable entries, the allocator and the FFT
// entries are written by the caller (VectorLevels.cpp).

#include "vector/levels/LevelKernels.h"

namespace vnt::VNT_LEVEL_NS
{
void FillKernels(vntfVectorOps_t& t)
{
    t.vntfSetZero = SetZero;
    t.vntfMaxWithIndex = MaxWithIndex;
    t.vntfMinWithIndex = MinWithIndex;
    t.vntfMean = Mean;
    t.vntfStdDev = StdDev;
    t.vntfRms = Rms;
    t.vntfElementMax = ElementMax;
    t.vntfAdd = Add;
    t.vntfAddConst = AddConst;
    t.vntfSub = Sub;
    t.vntfMul = Mul;
    t.vntfMulConst = MulConst;
    t.vntfDiv = Div;
    t.vntfMulAdd = MulAdd;
    t.vntfAbs = Abs;
    t.vntfExp = Exp;
    t.vntfSqrt = Sqrt;
    t.vntfLogFloor = LogFloor;
    t.vntfDotProduct = DotProduct;
    t.vntfThresholdBelow = ThresholdBelow;
    t.vntfThresholdAbove = ThresholdAbove;
    t.vntfMulSpectrum = MulSpectrum;
    t.vntfPhase = Phase;
#ifdef __AVX__
    // The phase is the costliest kernel of the vocoder: where the processor has them, the
    // AVX2 and FMA build of SLEEF's arc tangent serves this level.
    if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma"))
        t.vntfPhase = PhaseAvx2Fma;
#endif
    t.vntfMulAddSpectrum = MulAddSpectrum;
    t.vntfMagnitude = Magnitude;
    t.vntfWrapPhase = WrapPhase;
    t.vntfSinCos = SinCos;
}
} // namespace vnt::VNT_LEVEL_NS
