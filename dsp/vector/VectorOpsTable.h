/*
 * Declares the function-pointer table that each processor level fills, and the level numbers.
 * generic::FillTable writes the portable entries, and MakeTable lays a level's kernels, allocator
 * and FFT pair over them. vntfInitVectorOps publishes one finished table through an atomic
 * pointer, which every call then reads. The other types are only declared, since the table names
 * them by pointer or reference.
 */
#pragma once
// The operation table of one processor level: the 38 operations in their order, then the
// library's own kernels beyond them, then the level. Plain data only: this header is
// included by the per-level kernel sources, which must define no inline code of their own.

class CvntfFFT_If;
// An opaque enum with a fixed int base, so pointers to it need no enumerator list.
enum VntTransientState_t : int;
namespace vnt
{
struct SynthesisBlockArgs;
}

struct vntfVectorOps_t
{
    // Returns zeroed floats from vntAllocate at the level's alignment: 8 bytes for the portable
    // level, 16 for the SSE levels and 32 for AVX.
    float* (*vntfAllocate)(int numFloats);
    // Takes the pointer's address so it can null the caller's copy.
    void (*vntfFree)(float** p);
    void (*vntfSetZero)(float* p, int n);
    void (*vntfMaxWithIndex)(const float* src, float* max, int* index, int n);
    void (*vntfMinWithIndex)(const float* src, float* min, int* index, int n);
    void (*vntfMean)(const float* src, float* mean, int n);
    void (*vntfStdDev)(const float* src, float* sd, int n);
    void (*vntfRms)(const float* src, float* rms, int n);
    void (*vntfElementMax)(float* dst, const float* src, int n);
    void (*vntfAdd)(float* dst, const float* src, int n);
    void (*vntfAddConst)(float* p, float c, int n);
    void (*vntfSub)(float* dst, const float* src, int n);
    void (*vntfMul)(float* dst, const float* src, int n);
    void (*vntfMulConst)(float* p, float c, int n);
    void (*vntfDiv)(float* dst, const float* src, int n);
    void (*vntfMulAdd)(float* dst, const float* a, const float* b, int n);
    void (*vntfAbs)(float* p, int n);
    void (*vntfExp)(float* p, int n);
    void (*vntfSqrt)(float* p, int n);
    void (*vntfLogFloor)(float* p, float floor, float replacement, int n);
    void (*vntfDotProduct)(const float* a, const float* b, float* result, int n);
    void (*vntfThresholdBelow)(float* p, float level, float value, int n);
    void (*vntfThresholdAbove)(float* p, float level, float value, int n);
    // In the packed layout, pair 0 holds the real DC and Nyquist values and pair k holds bin k.
    void (*vntfSplitToPacked)(float* packed, const float* re, const float* im, int n);
    void (*vntfPackedToSplit)(float* re, float* im, const float* packed, int n);
    void (*vntfAddComplex)(float* dst, const float* src, int numBins);
    void (*vntfMulSpectrum)(float* dst, const float* src, int numBins);
    void (*vntfNop)();
    void (*vntfPhase)(float* phase, const float* packed, int numBins);
    void (*vntfMulAddSpectrum)(float* dst, const float* a, const float* b, int numBins);
    void (*vntfMagnitude)(float* mag, const float* packed, int numBins);
    void (*vntfConjugate)(float* packed, int numFloats);
    void (*vntfWrapPhase)(float* dst, const float* src, int n);
    void (*vntfSinCos)(float* sinOut, float* cosOut, const float* x, int n);
    int (*vntfRealIndex)(int bin);
    int (*vntfImagIndex)(int bin);
    int (*vntfCreateFFT)(CvntfFFT_If** out, int frameSize, int zeroPadFactor, int windowType);
    int (*vntfDestroyFFT)(CvntfFFT_If** p);
    void (*vntfRaiseToEnvelope)(float* p, float* envelope, float scale, float* excess, int n);
    // The vocoder's synthesis blocks and own-phase bins (vocoder/SynthesisBlocks.h).
    int (*vntfSynthesisBlocks)(const vnt::SynthesisBlockArgs& args, int* counted);
    int (*vntfOwnPhaseBins)(const int* targets, const VntTransientState_t* states, const float* spectrum,
                            int numBins, bool onsetsShifted, int* bins, float* packed);

    // vntfInitVectorOps compares this with the chosen level and skips reinstalling the same table.
    int level; // the processor level these operations belong to (0, 3, 4, 5, 6)
};

// Processor levels.
enum vntfCpuLevel_t : int
{
    // Reported by vntfGetCpuLevel while no table is installed.
    kVntLevelNone = -1,
    kVntLevelPortable = 0,
    // Values rise with capability, so SelectLevel's cap >= tests can stop at any level.
    kVntLevelSSE2 = 3,
    kVntLevelSSE3 = 4,
    kVntLevelSSE42 = 5,
    kVntLevelAVX = 6,
};
