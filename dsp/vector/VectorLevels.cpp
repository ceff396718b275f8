// Tables of the accelerated levels. Until their SIMD kernels exist they reuse the portable
// operations, which define the results anyway.

#include "vector/VectorLevels.h"

#include "fft/FFTLevels.h"
#include "vector/VectorOpsGeneric.h"

namespace vnt
{
namespace
{
vntfVectorOps_t MakeTable(int level, decltype(vntfVectorOps_t::vntfCreateFFT) create,
                          decltype(vntfVectorOps_t::vntfDestroyFFT) destroy)
{
    vntfVectorOps_t t{};
    generic::FillTable(t);
    t.vntfCreateFFT = create;
    t.vntfDestroyFFT = destroy;
    t.level = level;
    return t;
}
} // namespace

const vntfVectorOps_t* vntfInitSSE2()
{
    static const vntfVectorOps_t t = MakeTable(kVntLevelSSE2, vntfCreateFFTSSE2, vntfDestroyFFTSSE2);
    return &t;
}

const vntfVectorOps_t* vntfInitSSE3()
{
    static const vntfVectorOps_t t = MakeTable(kVntLevelSSE3, vntfCreateFFTSSE3, vntfDestroyFFTSSE3);
    return &t;
}

const vntfVectorOps_t* vntfInitSSE42()
{
    static const vntfVectorOps_t t = MakeTable(kVntLevelSSE42, vntfCreateFFTSSE4, vntfDestroyFFTSSE4);
    return &t;
}

const vntfVectorOps_t* vntfInitAVX()
{
    static const vntfVectorOps_t t = MakeTable(kVntLevelAVX, vntfCreateFFTAVX, vntfDestroyFFTAVX);
    return &t;
}
} // namespace vnt
