#pragma once
// Kernels of one accelerated level. Every levels/*.cpp is compiled once per level with that
// level's instruction set and VNT_LEVEL_NS set to the level's name, so the same source gives
// vnt::sse2, vnt::sse3, vnt::sse42 and vnt::avx. Plain declarations and macros only: an
// inline or template function here would become a weak symbol built with one level's
// instructions that the linker could hand to any caller (tools/check-levels.sh checks this).

#include "vector/VectorKernelList.h"
#include "vector/VectorOpsTable.h"

namespace vnt::sse2 { void FillKernels(vntfVectorOps_t& t); }
namespace vnt::sse3 { void FillKernels(vntfVectorOps_t& t); }
namespace vnt::sse42 { void FillKernels(vntfVectorOps_t& t); }
namespace vnt::avx { void FillKernels(vntfVectorOps_t& t); }

#ifdef VNT_LEVEL_NS
#include <immintrin.h>
#include <sleef.h>

// Lane width and the few vector operations the kernels use, per instruction set.
#ifdef __AVX__
#define VNT_W 8
#define VNT_V __m256
#define V_LOAD _mm256_loadu_ps
#define V_STORE _mm256_storeu_ps
#define V_SET1 _mm256_set1_ps
#define V_ZERO _mm256_setzero_ps
#define V_ADD _mm256_add_ps
#define V_SUB _mm256_sub_ps
#define V_MUL _mm256_mul_ps
#define V_DIV _mm256_div_ps
#define V_SQRT _mm256_sqrt_ps
#define V_MAX _mm256_max_ps
#define V_MIN _mm256_min_ps
#define V_AND _mm256_and_ps
#define V_ANDNOT _mm256_andnot_ps
#define V_OR _mm256_or_ps
#define V_XOR _mm256_xor_ps
#define V_CMPLT(a, b) _mm256_cmp_ps((a), (b), _CMP_LT_OQ)
#define V_CMPGT(a, b) _mm256_cmp_ps((a), (b), _CMP_GT_OQ)
#define V_CMPEQ(a, b) _mm256_cmp_ps((a), (b), _CMP_EQ_OQ)
#define V_MOVEMASK _mm256_movemask_ps
// A bitwise select (masks come from comparisons): GCC turns a 256-bit blendv without AVX2
// into one branch per lane.
#define V_SELECT(mask, a, b) _mm256_or_ps(_mm256_and_ps((mask), (a)), _mm256_andnot_ps((mask), (b)))
#define VNT_EXP Sleef_expf8_u10avx
#define VNT_LOG Sleef_logf8_u35avx
#define VNT_SINCOS Sleef_sincosf8_u10avx
#define VNT_ATAN2 Sleef_atan2f8_u10avx
#else
#define VNT_W 4
#define VNT_V __m128
#define V_LOAD _mm_loadu_ps
#define V_STORE _mm_storeu_ps
#define V_SET1 _mm_set1_ps
#define V_ZERO _mm_setzero_ps
#define V_ADD _mm_add_ps
#define V_SUB _mm_sub_ps
#define V_MUL _mm_mul_ps
#define V_DIV _mm_div_ps
#define V_SQRT _mm_sqrt_ps
#define V_MAX _mm_max_ps
#define V_MIN _mm_min_ps
#define V_AND _mm_and_ps
#define V_ANDNOT _mm_andnot_ps
#define V_OR _mm_or_ps
#define V_XOR _mm_xor_ps
#define V_CMPLT _mm_cmplt_ps
#define V_CMPGT _mm_cmpgt_ps
#define V_CMPEQ _mm_cmpeq_ps
#define V_MOVEMASK _mm_movemask_ps
#ifdef __SSE4_1__
#define V_SELECT(mask, a, b) _mm_blendv_ps((b), (a), (mask))
#define VNT_EXP Sleef_expf4_u10sse4
#define VNT_LOG Sleef_logf4_u35sse4
#define VNT_SINCOS Sleef_sincosf4_u10sse4
#define VNT_ATAN2 Sleef_atan2f4_u10sse4
#else
#define V_SELECT(mask, a, b) _mm_or_ps(_mm_and_ps((mask), (a)), _mm_andnot_ps((mask), (b)))
#define VNT_EXP Sleef_expf4_u10sse2
#define VNT_LOG Sleef_logf4_u35sse2
#define VNT_SINCOS Sleef_sincosf4_u10sse2
#define VNT_ATAN2 Sleef_atan2f4_u10sse2
#endif
#endif

namespace vnt::VNT_LEVEL_NS
{
// The kernels of vector/VectorKernelList.h, and one variant of the phase.
VNT_LEVEL_KERNELS(VNT_DECLARE_KERNEL)
#ifdef __AVX__
void PhaseAvx2Fma(float* phase, const float* packed, int numBins); // on CPUs with AVX2 and FMA
#endif
} // namespace vnt::VNT_LEVEL_NS
#endif
