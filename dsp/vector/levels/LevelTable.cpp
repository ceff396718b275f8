// Writes this level's kernels into a table; the portable entries, the allocator and the FFT
// entries are written by the caller (VectorLevels.cpp).

#include "vector/levels/LevelKernels.h"
#include "vocoder/SynthesisBlocks.h"

namespace vnt::VNT_LEVEL_NS
{
void FillKernels(vntfVectorOps_t& t)
{
    VNT_LEVEL_KERNELS(VNT_ASSIGN_KERNEL)
#ifdef __AVX__
    // The phase is the costliest kernel of the vocoder: where the processor has them, the
    // AVX2 and FMA build of SLEEF's arc tangent serves this level.
    if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma"))
        t.vntfPhase = PhaseAvx2Fma;
    t.vntfSynthesisBlocks = SynthesisBlocks;
    t.vntfOwnPhaseBins = OwnPhaseBins;
#endif
}
} // namespace vnt::VNT_LEVEL_NS
