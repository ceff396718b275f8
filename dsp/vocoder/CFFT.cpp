#include "vocoder/CFFT.h"

#include "fft/CvntfFFT_If.h"
#include "vector/VectorOps.h"
#include "vntResult.h"

int CFFT::Create(CFFT** out, int size)
{
    *out = nullptr; // made at the level installed now (the vocoder's constructor installs one)
    CvntfFFT_If* transform = nullptr;
    const int result = vntfCreateFFT(&transform, size, 1, CvntfFFT_If::kWindowRectangular);
    if (result != kVntOk)
        return result;
    try
    {
        *out = new CFFT(transform, size);
    }
    catch (...)
    {
        vntfDestroyFFT(&transform);
        throw;
    }
    return kVntOk;
}

CFFT::~CFFT()
{
    // The object belongs to the level that made it; that level's destroy releases it.
    vntfDestroyFFT(&transform);
}

void CFFT::Forward(float* spectrum, const float* frame) noexcept
{
    transform->Forward(spectrum, frame);
}

void CFFT::Inverse(float* frame, const float* spectrum) noexcept
{
    transform->Inverse(frame, spectrum);
}
