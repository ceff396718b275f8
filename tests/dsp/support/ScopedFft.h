#pragma once
// An FFT made at the installed level and destroyed through the same level on scope exit.

#include "fft/CvntfFFT_If.h"
#include "vector/VectorOps.h"

namespace vnttest
{
struct ScopedFft
{
    CvntfFFT_If* p = nullptr;
    int result = -1; // of the create call
    ScopedFft(int frameSize, int zeroPad, int window) { result = vntfCreateFFT(&p, frameSize, zeroPad, window); }
    ~ScopedFft()
    {
        if (p)
            vntfDestroyFFT(&p);
    }
    ScopedFft(const ScopedFft&) = delete;
    ScopedFft& operator=(const ScopedFft&) = delete;
    CvntfFFT_If* operator->() const { return p; }
};
} // namespace vnttest
