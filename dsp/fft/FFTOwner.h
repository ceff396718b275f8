#pragma once
// Sole owner of an FFT object, freed through the destroy entry of the level that made it: the
// installed level may change during the object's life, and another level's destroy refuses
// the object (which would then be left behind).

#include <memory>

#include "vector/VectorOps.h"

struct vntFFTDestroy
{
    int (*destroy)(CvntfFFT_If**) = nullptr;

    void operator()(CvntfFFT_If* fft) const noexcept
    {
        if (destroy)
            destroy(&fft);
    }
};

using vntOwnedFFT = std::unique_ptr<CvntfFFT_If, vntFFTDestroy>;

// Makes an FFT at the installed level into owner (what a failed create left too); returns the
// create's code. Throws what the create throws.
[[nodiscard]] inline int vntCreateFFTInto(vntOwnedFFT& owner, int frameSize, int zeroPadFactor, int windowType)
{
    const vntfVectorOps_t& ops = vntfVectorOps();
    CvntfFFT_If* raw = nullptr;
    const int result = ops.vntfCreateFFT(&raw, frameSize, zeroPadFactor, windowType);
    owner = vntOwnedFFT(raw, vntFFTDestroy{ops.vntfDestroyFFT});
    return result;
}
