#pragma once
// The library's float-vector layer: the process-wide operation table, its processor levels
// and the aligned allocator. Every numeric loop of the library goes through these calls.
//
// The table is published as one atomic pointer to an immutable per-level table, so a caller
// on an audio thread always sees the whole of one level, even while another thread installs
// a new one. Never include this header from a per-level kernel source (see levels/).

#include <atomic>
#include <cstddef>

#include "vector/VectorOpsTable.h"

namespace vnt::detail
{
extern std::atomic<const vntfVectorOps_t*> installedOps;
}

// Fills the table for the best level the machine offers, capped at maxLevel (negative: no
// cap). Safe to call from any thread at any time; cheap once the level is installed.
void vntfInitVectorOps(int maxLevel);

// The installed level: -1 before the first vntfInitVectorOps, then 0, 3, 4, 5 or 6.
int vntfGetCpuLevel() noexcept;

// The installed table. Calling an entry before vntfInitVectorOps is not allowed.
inline const vntfVectorOps_t& vntfVectorOps() noexcept
{
    return *vnt::detail::installedOps.load(std::memory_order_acquire);
}

// Aligned allocation; throws std::bad_alloc, never returns null. A block from vntAllocate (and
// so from vntfAllocate) comes zeroed, whatever the hooks: it is written here, on the calling
// (set-up) thread, so that no fresh page of it is first touched by a processing thread, and
// callers need no pass of their own. vntReallocate keeps the contents (up to the smaller
// size); the C runtime's hook zeroes the grown part; a null p allocates.
void* vntAllocate(int bytes, int alignment);
void* vntReallocate(void* p, int bytes, int alignment);
void vntDeallocate(void* p) noexcept;

// The three process-wide hooks behind the allocator, by default the C runtime's. A hook
// returns null when it has no memory (the allocator then throws); reallocate keeps the
// contents and leaves the old block alone when it fails. The alignment is a power of two.
struct vntAllocationHooks_t
{
    void* (*allocate)(std::size_t bytes, std::size_t alignment);
    void* (*reallocate)(void* p, std::size_t bytes, std::size_t alignment);
    void (*deallocate)(void* p);
};

// Installs new hooks (a null member selects the C runtime's) and returns the previous ones.
// Blocks must be released by the hooks that made them, so swap hooks only while none of
// their blocks is alive. Nothing in the library replaces them; tests do.
vntAllocationHooks_t vntSetAllocationHooks(const vntAllocationHooks_t& hooks) noexcept;

// Table entries as free functions.
inline float* vntfAllocate(int numFloats) { return vntfVectorOps().vntfAllocate(numFloats); }
inline void vntfFree(float** p) { vntfVectorOps().vntfFree(p); }
inline void vntfSetZero(float* p, int n) { vntfVectorOps().vntfSetZero(p, n); }
inline void vntfMaxWithIndex(const float* src, float* max, int* index, int n) { vntfVectorOps().vntfMaxWithIndex(src, max, index, n); }
inline void vntfMinWithIndex(const float* src, float* min, int* index, int n) { vntfVectorOps().vntfMinWithIndex(src, min, index, n); }
inline void vntfMean(const float* src, float* mean, int n) { vntfVectorOps().vntfMean(src, mean, n); }
inline void vntfStdDev(const float* src, float* sd, int n) { vntfVectorOps().vntfStdDev(src, sd, n); }
inline void vntfRms(const float* src, float* rms, int n) { vntfVectorOps().vntfRms(src, rms, n); }
inline void vntfElementMax(float* dst, const float* src, int n) { vntfVectorOps().vntfElementMax(dst, src, n); }
inline void vntfAdd(float* dst, const float* src, int n) { vntfVectorOps().vntfAdd(dst, src, n); }
inline void vntfAddConst(float* p, float c, int n) { vntfVectorOps().vntfAddConst(p, c, n); }
inline void vntfSub(float* dst, const float* src, int n) { vntfVectorOps().vntfSub(dst, src, n); }
inline void vntfMul(float* dst, const float* src, int n) { vntfVectorOps().vntfMul(dst, src, n); }
inline void vntfMulConst(float* p, float c, int n) { vntfVectorOps().vntfMulConst(p, c, n); }
inline void vntfDiv(float* dst, const float* src, int n) { vntfVectorOps().vntfDiv(dst, src, n); }
inline void vntfMulAdd(float* dst, const float* a, const float* b, int n) { vntfVectorOps().vntfMulAdd(dst, a, b, n); }
// envelope[i] *= scale; p[i] = max(p[i], envelope[i]); *excess = the largest p[i] - envelope[i]
// (NaNs skipped; -inf for none).
inline void vntfRaiseToEnvelope(float* p, float* envelope, float scale, float* excess, int n) { vntfVectorOps().vntfRaiseToEnvelope(p, envelope, scale, excess, n); }
inline void vntfAbs(float* p, int n) { vntfVectorOps().vntfAbs(p, n); }
inline void vntfExp(float* p, int n) { vntfVectorOps().vntfExp(p, n); }
inline void vntfSqrt(float* p, int n) { vntfVectorOps().vntfSqrt(p, n); }
inline void vntfLogFloor(float* p, float floor, float replacement, int n) { vntfVectorOps().vntfLogFloor(p, floor, replacement, n); }
inline void vntfDotProduct(const float* a, const float* b, float* result, int n) { vntfVectorOps().vntfDotProduct(a, b, result, n); }
inline void vntfThresholdBelow(float* p, float level, float value, int n) { vntfVectorOps().vntfThresholdBelow(p, level, value, n); }
inline void vntfThresholdAbove(float* p, float level, float value, int n) { vntfVectorOps().vntfThresholdAbove(p, level, value, n); }
inline void vntfSplitToPacked(float* packed, const float* re, const float* im, int n) { vntfVectorOps().vntfSplitToPacked(packed, re, im, n); }
inline void vntfPackedToSplit(float* re, float* im, const float* packed, int n) { vntfVectorOps().vntfPackedToSplit(re, im, packed, n); }
inline void vntfAddComplex(float* dst, const float* src, int numBins) { vntfVectorOps().vntfAddComplex(dst, src, numBins); }
inline void vntfMulSpectrum(float* dst, const float* src, int numBins) { vntfVectorOps().vntfMulSpectrum(dst, src, numBins); }
inline void vntfNop() { vntfVectorOps().vntfNop(); }
inline void vntfPhase(float* phase, const float* packed, int numBins) { vntfVectorOps().vntfPhase(phase, packed, numBins); }
inline void vntfMulAddSpectrum(float* dst, const float* a, const float* b, int numBins) { vntfVectorOps().vntfMulAddSpectrum(dst, a, b, numBins); }
inline void vntfMagnitude(float* mag, const float* packed, int numBins) { vntfVectorOps().vntfMagnitude(mag, packed, numBins); }
inline void vntfConjugate(float* packed, int numFloats) { vntfVectorOps().vntfConjugate(packed, numFloats); }
inline void vntfWrapPhase(float* dst, const float* src, int n) { vntfVectorOps().vntfWrapPhase(dst, src, n); }
inline void vntfSinCos(float* sinOut, float* cosOut, const float* x, int n) { vntfVectorOps().vntfSinCos(sinOut, cosOut, x, n); }
inline int vntfRealIndex(int bin) { return vntfVectorOps().vntfRealIndex(bin); }
inline int vntfImagIndex(int bin) { return vntfVectorOps().vntfImagIndex(bin); }
inline int vntfCreateFFT(CvntfFFT_If** out, int frameSize, int zeroPadFactor, int windowType) { return vntfVectorOps().vntfCreateFFT(out, frameSize, zeroPadFactor, windowType); }
inline int vntfDestroyFFT(CvntfFFT_If** p) { return vntfVectorOps().vntfDestroyFFT(p); }
