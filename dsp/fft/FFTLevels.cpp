// Placeholder until the FFT classes land: every create refuses.
#include "fft/FFTLevels.h"

#include "vntResult.h"

#define VNT_REFUSE_FFT(suffix)                                                          \
    int vntfCreateFFT##suffix(CvntfFFT_If** out, int, int, int)                         \
    {                                                                                   \
        *out = nullptr;                                                                 \
        return kVntInvalidArgument;                                                     \
    }                                                                                   \
    int vntfDestroyFFT##suffix(CvntfFFT_If**) { return kVntInvalidArgument; }

VNT_REFUSE_FFT(Gen)
VNT_REFUSE_FFT(SSE2)
VNT_REFUSE_FFT(SSE3)
VNT_REFUSE_FFT(SSE4)
VNT_REFUSE_FFT(AVX)
