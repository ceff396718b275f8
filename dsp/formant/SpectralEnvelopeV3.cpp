#include "formant/SpectralEnvelopeV3.h"

#include <climits>
#include <cmath>
#include <cstring>
#include <new>
#include <utility>

#include "fft/CvntfFFT_If.h"
#include "vector/VectorOps.h"
#include "vntCreate.h"
#include "vntResult.h"

namespace
{
constexpr float kLogFloor = 1e-24f;
constexpr double kPi = 3.14159265358979323846;
} // namespace

int CSpectralEnvelopeV3::CreateInstance(CSpectralEnvelopeV3** out, int size)
{
    vntfInitVectorOps(-1);
    *out = nullptr;
    if (size < 8 || (size & (size - 1)) != 0)
        return kVntInvalidArgument;
    CSpectralEnvelopeV3* object = nullptr;
    try
    {
        object = new CSpectralEnvelopeV3(size);
        object->Init();
    }
    catch (const std::bad_alloc&)
    {
        delete object;
        return kVntOutOfMemory;
    }
    *out = object;
    return kVntOk;
}

int CSpectralEnvelopeV3::DestroyInstance(CSpectralEnvelopeV3** object)
{
    return vntDestroy(object);
}

void* CSpectralEnvelopeV3::operator new(std::size_t bytes)
{
    return vntAllocate(static_cast<int>(bytes), 8);
}

void CSpectralEnvelopeV3::operator delete(void* p) noexcept
{
    vntDeallocate(p);
}

CSpectralEnvelopeV3::CSpectralEnvelopeV3(int n) noexcept : size(n)
{
}

void CSpectralEnvelopeV3::Init()
{
    vntAllocateZeroed(cepstrum, size);
    vntAllocateZeroed(previousCepstrum, size);
    vntAllocateZeroed(lifter, size);
    if (vntCreateInto(fft, &vntfCreateFFT, size, 1, 0) != kVntOk || fft->GetStatus() != 0)
        throw std::bad_alloc();
    SetOrder(size / 8);
}

void CSpectralEnvelopeV3::SetOrder(int newOrder) noexcept
{
    order = newOrder < 0 ? 0 : (newOrder > size / 2 ? size / 2 : newOrder);
    vntfSetZero(lifter, size);
    lifterLength = 2 * order;
    // A cos^2 taper over the kept coefficients, on the real slots only: the cepstrum of a
    // symmetric log spectrum is real.
    for (int j = 0; j < order; ++j)
    {
        const double c = std::cos(kPi * j / (2.0 * order - 1.0));
        lifter[2 * j] = static_cast<float>(c * c);
    }
}

bool CSpectralEnvelopeV3::LogMirror(float* p) noexcept
{
    const int half = size / 2;
    vntfLogFloor(p, kLogFloor, kLogFloor, half);
    for (int k = 0; k < half; ++k)
        if (!std::isfinite(p[k]))
            return false;
    for (int k = 1; k < half; ++k)
        p[size - k] = p[k];
    p[half] = p[half - 1];
    return true;
}

// One pass, fused: the vector table's passes (Sub, Mul, Add over the cepstrum; MulConst,
// ElementMax, Sub and MaxWithIndex over the spectrum) give the same bits, element by element.
float CSpectralEnvelopeV3::SmoothOnce(float* p, float* envelope) noexcept
{
    fft->Forward(cepstrum, p);
    // V = (A - V) x lifter + V. Past the kept coefficients the lifter is 0 and V stays +0
    // from Compute's start ((A - 0) x 0 + 0 is +0), so only they change.
    for (int s = 0; s < lifterLength; ++s)
        previousCepstrum[s] = (cepstrum[s] - previousCepstrum[s]) * lifter[s] + previousCepstrum[s];
    fft->Inverse(envelope, previousCepstrum);
    // envelope /= N; p = max(p, envelope); excess = max(p - envelope), in one pass.
    float excess = 0.0f;
    vntfRaiseToEnvelope(p, envelope, 1.0f / static_cast<float>(size), &excess, size);
    return excess;
}

void CSpectralEnvelopeV3::Compute(float* p, float* envelope) noexcept
{
    iterations = 0;
    if (!LogMirror(p))
    {
        // A non-finite bin would never settle; the caller's frame is lost anyway.
        for (int s = 0; s < size; ++s)
            envelope[s] = 1.0f;
        return;
    }
    vntfSetZero(previousCepstrum, size);
    float excess = 1e24f;
    // The cap bounds the audio-thread cost; a few passes usually settle the envelope.
    while (excess > threshold && iterations < kMaxIterations)
    {
        excess = SmoothOnce(p, envelope);
        ++iterations;
    }
    // Packed layout: slot s carries bin s / 2. Each bin's exponential is taken once, then
    // copied to its two slots, downwards so that no source is overwritten.
    vntfExp(envelope, size / 2);
    for (int s = size - 1; s > 0; --s)
        envelope[s] = envelope[s / 2];
}
