#pragma once
// The kernels every processor level builds for itself, one X(name, parameters) each; all
// return void. The portable set (VectorOpsGeneric.h) and each accelerated level
// (levels/LevelKernels.h) declare them from this list, and both write them into the table
// entry vntf<name> from it, so a kernel added here reaches every level. The other entries
// (allocation, layout conversions, index helpers, FFT) belong to the portable set alone.
// Macros only: the per-level kernel sources include this header.

#define VNT_LEVEL_KERNELS(X)                                                                    \
    /* Element-wise operations (levels/LevelArith.cpp). */                                     \
    X(SetZero, (float* p, int n))                                                              \
    X(ElementMax, (float* dst, const float* src, int n))                                       \
    X(Add, (float* dst, const float* src, int n))                                              \
    X(AddConst, (float* p, float c, int n))                                                    \
    X(Sub, (float* dst, const float* src, int n))                                              \
    X(Mul, (float* dst, const float* src, int n))                                              \
    X(MulConst, (float* p, float c, int n))                                                    \
    X(Div, (float* dst, const float* src, int n))                                              \
    X(MulAdd, (float* dst, const float* a, const float* b, int n))                             \
    X(Abs, (float* p, int n))                                                                  \
    X(Sqrt, (float* p, int n))                                                                 \
    X(ThresholdBelow, (float* p, float level, float value, int n))                             \
    X(ThresholdAbove, (float* p, float level, float value, int n))                             \
    /* Reductions (levels/LevelReduce.cpp). */                                                 \
    X(MaxWithIndex, (const float* src, float* max, int* index, int n))                         \
    X(MinWithIndex, (const float* src, float* min, int* index, int n))                         \
    X(Mean, (const float* src, float* mean, int n))                                            \
    X(StdDev, (const float* src, float* sd, int n))                                            \
    X(Rms, (const float* src, float* rms, int n))                                              \
    X(DotProduct, (const float* a, const float* b, float* result, int n))                      \
    /* Packed spectra and phases (levels/LevelSpectrum.cpp). */                                \
    X(MulSpectrum, (float* dst, const float* src, int numBins))                                \
    X(MulAddSpectrum, (float* dst, const float* a, const float* b, int numBins))               \
    X(Magnitude, (float* mag, const float* packed, int numBins))                               \
    X(Phase, (float* phase, const float* packed, int numBins))                                 \
    X(WrapPhase, (float* dst, const float* src, int n))                                        \
    /* Exponential, logarithm, sine and cosine (levels/LevelMath.cpp). */                      \
    X(Exp, (float* p, int n))                                                                  \
    X(LogFloor, (float* p, float floor, float replacement, int n))                             \
    X(SinCos, (float* sinOut, float* cosOut, const float* x, int n))                          \
    /* envelope x= scale; p = max(p, envelope); *excess = max(p - envelope), -inf when n is 0 \
       (levels/LevelEnvelope.cpp). */                                                          \
    X(RaiseToEnvelope, (float* p, float* envelope, float scale, float* excess, int n))

// Declares one kernel of the list in the enclosing namespace.
#define VNT_DECLARE_KERNEL(name, parameters) void name parameters;
// Writes the enclosing namespace's kernel into the entry of the table `t` in scope.
#define VNT_ASSIGN_KERNEL(name, parameters) t.vntf##name = name;
