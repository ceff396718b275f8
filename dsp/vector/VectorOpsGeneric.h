#pragma once
// The portable operations, for the accelerated tables to reuse and for tests to compare with.

#include "vector/VectorKernelList.h"
#include "vector/VectorOpsTable.h"

namespace vnt::generic
{
float* Allocate(int numFloats);
// numFloats floats at the given alignment; bad_alloc when the byte count overflows.
float* AllocateFloats(int numFloats, int alignment);
void Free(float** p);
// The kernels every level has (vector/VectorKernelList.h).
VNT_LEVEL_KERNELS(VNT_DECLARE_KERNEL)
// The entries only this set provides.
void SplitToPacked(float* packed, const float* re, const float* im, int n);
void PackedToSplit(float* re, float* im, const float* packed, int n);
void AddComplex(float* dst, const float* src, int numBins);
void Nop();
void Conjugate(float* packed, int numFloats);
int RealIndex(int bin);
int ImagIndex(int bin);
// Writes every portable entry, the FFT entries of the portable class and the level.
void FillTable(vntfVectorOps_t& t);
} // namespace vnt::generic
