#include "vocoder/CFFT.h"

#include "fft/CvntfFFT_If.h"
#include "vector/VectorOps.h"
#include "vntResult.h"

int CFFT::Create(CFFT** out, int size)
{
    if (out == nullptr)
        return kVntInvalidArgument;
    *out = nullptr; // made at the level installed now (the vocoder's constructor installs one)
    Transform transform;
    const int result = vntCreateFFTInto(transform, size, 1, CvntfFFT_If::kWindowRectangular);
    if (result != kVntOk)
        return result;
    // Should new throw, the transform is still the local owner's and goes with it.
    *out = new CFFT(std::move(transform), size);
    return kVntOk;
}

void CFFT::Forward(float* spectrum, const float* frame) noexcept
{
    transform->Forward(spectrum, frame);
}

void CFFT::Inverse(float* frame, const float* spectrum) noexcept
{
    transform->Inverse(frame, spectrum);
}
