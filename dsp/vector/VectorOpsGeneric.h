#pragma once
// The portable operations, for the accelerated tables to reuse and for tests to compare with.

#include "vector/VectorOpsTable.h"

namespace vnt::generic
{
float* Allocate(int numFloats);
// numFloats floats at the given alignment; bad_alloc when the byte count overflows.
float* AllocateFloats(int numFloats, int alignment);
void Free(float** p);
void SetZero(float* p, int n);
void MaxWithIndex(const float* src, float* max, int* index, int n);
void MinWithIndex(const float* src, float* min, int* index, int n);
void Mean(const float* src, float* mean, int n);
void StdDev(const float* src, float* sd, int n);
void Rms(const float* src, float* rms, int n);
void ElementMax(float* dst, const float* src, int n);
void Add(float* dst, const float* src, int n);
void AddConst(float* p, float c, int n);
void Sub(float* dst, const float* src, int n);
void Mul(float* dst, const float* src, int n);
void MulConst(float* p, float c, int n);
void Div(float* dst, const float* src, int n);
void MulAdd(float* dst, const float* a, const float* b, int n);
void Abs(float* p, int n);
void Exp(float* p, int n);
void Sqrt(float* p, int n);
void LogFloor(float* p, float floor, float replacement, int n);
void DotProduct(const float* a, const float* b, float* result, int n);
void ThresholdBelow(float* p, float level, float value, int n);
void ThresholdAbove(float* p, float level, float value, int n);
void SplitToPacked(float* packed, const float* re, const float* im, int n);
void PackedToSplit(float* re, float* im, const float* packed, int n);
void AddComplex(float* dst, const float* src, int numBins);
void MulSpectrum(float* dst, const float* src, int numBins);
void Nop();
void Phase(float* phase, const float* packed, int numBins);
void MulAddSpectrum(float* dst, const float* a, const float* b, int numBins);
void Magnitude(float* mag, const float* packed, int numBins);
void Conjugate(float* packed, int numFloats);
void WrapPhase(float* dst, const float* src, int n);
void SinCos(float* sinOut, float* cosOut, const float* x, int n);
int RealIndex(int bin);
int ImagIndex(int bin);
// Writes every portable entry, the FFT entries of the portable class and the level.
void FillTable(vntfVectorOps_t& t);
} // namespace vnt::generic
