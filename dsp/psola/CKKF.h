#pragma once
// Cross-correlation of two equal-length segments, laid out by lag.
//
// After Process(a, b, L) the buffer returned holds c(k) = sum over n of a[n + k] b[n] at index
// Centre() + k for k = -(L - 1) .. L - 1, and 0 everywhere else (unnormalised). The FFT
// correlation writes its first value for lag -(L - 1), not -L; the placement below accounts
// for that, so index Centre() is exactly lag 0.
// Units: samples. No latency. Not thread-safe; no allocation after creation.

#include "fft/CvntfCcf_If.h"
#include "vntBlock.h"
#include "vntCreate.h"

namespace vntSPAdapter
{
class CKKF
{
public:
    // Any thread; allocates. size: even, >= 4; segments up to size / 2 samples. 0, 1000001,
    // 5000003, or the correlation's own error, with *out null on failure.
    [[nodiscard]] static int CreateInstance(CKKF** out, int size);
    // Deletes *p and nulls it; 5000003 when *p is null.
    static int DestroyInstance(CKKF** p);

    virtual ~CKKF() = default;

    // Audio thread. length: 1 .. size / 2. Returns the lag-ordered correlation (size floats).
    const float* Process(const float* a, const float* b, int length) noexcept;

    int Size() const noexcept { return size; }
    int Centre() const noexcept { return size / 2; }

private:
    CKKF() = default;
    int Init(int n);

    int size = 0;
    vntOwned<CvntfCcf_If, &CvntfCcf_If::DestroyInstance> correlation;
    vntFloats byLag;
};
} // namespace vntSPAdapter
