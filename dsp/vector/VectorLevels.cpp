// Tables of the accelerated levels: the portable entries where the levels share them, the
// level's own SIMD kernels (levels/*.cpp, built once per instruction set), its alignment
// and its FFT class.

#include "vector/VectorLevels.h"

#include "fft/FFTLevels.h"
#include "vector/VectorOps.h"
#include "vector/VectorOpsGeneric.h"
#include "vector/levels/LevelKernels.h"

namespace vnt
{
namespace
{
float* Allocate16(int numFloats)
{
    return generic::AllocateFloats(numFloats, 16);
}

float* Allocate32(int numFloats)
{
    return generic::AllocateFloats(numFloats, 32);
}

vntfVectorOps_t MakeTable(int level, void (*fillKernels)(vntfVectorOps_t&),
                          decltype(vntfVectorOps_t::vntfCreateFFT) create,
                          decltype(vntfVectorOps_t::vntfDestroyFFT) destroy)
{
    vntfVectorOps_t t{};
    generic::FillTable(t);
    fillKernels(t);
    t.vntfAllocate = level == kVntLevelAVX ? Allocate32 : Allocate16;
    t.vntfCreateFFT = create;
    t.vntfDestroyFFT = destroy;
    t.level = level;
    return t;
}
} // namespace

const vntfVectorOps_t* vntfInitSSE2()
{
    static const vntfVectorOps_t t =
        MakeTable(kVntLevelSSE2, sse2::FillKernels, vntfCreateFFTSSE2, vntfDestroyFFTSSE2);
    return &t;
}

const vntfVectorOps_t* vntfInitSSE3()
{
    static const vntfVectorOps_t t =
        MakeTable(kVntLevelSSE3, sse3::FillKernels, vntfCreateFFTSSE3, vntfDestroyFFTSSE3);
    return &t;
}

const vntfVectorOps_t* vntfInitSSE42()
{
    static const vntfVectorOps_t t =
        MakeTable(kVntLevelSSE42, sse42::FillKernels, vntfCreateFFTSSE4, vntfDestroyFFTSSE4);
    return &t;
}

const vntfVectorOps_t* vntfInitAVX()
{
    static const vntfVectorOps_t t =
        MakeTable(kVntLevelAVX, avx::FillKernels, vntfCreateFFTAVX, vntfDestroyFFTAVX);
    return &t;
}
} // namespace vnt
