#include "formant/SpectralEnvelopeV3.h"

#include <climits>
#include <cmath>
#include <cstring>
#include <new>
#include <utility>

#include "fft/CvntfFFT_If.h"
#include "vector/Lanes4.h"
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
    if (out == nullptr)
        return kVntInvalidArgument;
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
    if (vntCreateFFTInto(fft, size, 1, 0) != kVntOk || fft->GetStatus() != 0)
        throw std::bad_alloc();
    SetOrder(size / 8);
}

void CSpectralEnvelopeV3::SetOrder(int newOrder) noexcept
{
    order = newOrder < 0 ? 0 : (newOrder > size / 2 ? size / 2 : newOrder);
    vntfSetZero(lifter, size);
    // Compute clears only the kept coefficients: the rest must be +0 already.
    vntfSetZero(previousCepstrum, size);
    lifterLength = 2 * order;
    // A cos^2 taper over the kept coefficients, on the real slots only: the cepstrum of a
    // symmetric log spectrum is real.
    for (int j = 0; j < order; ++j)
    {
        const double c = std::cos(kPi * j / (2.0 * order - 1.0));
        lifter[2 * j] = static_cast<float>(c * c);
    }
}

using vnt::Load4;
using vnt::Store4;
using vnt::V4;

bool CSpectralEnvelopeV3::LogMirror(float* p) noexcept
{
    const int half = size / 2; // a multiple of 4
    vntfLogFloor(p, kLogFloor, kLogFloor, half);
    // x * 0 is NaN exactly where x is infinite or NaN, and a sum holding a NaN stays NaN.
    V4 nonFinite = {0.0f, 0.0f, 0.0f, 0.0f};
    for (int k = 0; k < half; k += 4)
        nonFinite += Load4(p + k) * 0.0f;
    for (int j = 0; j < 4; ++j)
        if (nonFinite[j] != nonFinite[j])
            return false;
    // p[N - k] = p[k] for k = 1 ... N/2 - 1, four at a time (the writes lie above N/2).
    int k = 1;
    for (; k + 4 <= half; k += 4)
    {
        const V4 v = Load4(p + k);
        Store4(p + size - k - 3, __builtin_shufflevector(v, v, 3, 2, 1, 0));
    }
    for (; k < half; ++k)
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
    // Past the kept coefficients the smoothed cepstrum is never written and stays +0.
    vntfSetZero(previousCepstrum, lifterLength);
    float excess = 1e24f;
    // The cap bounds the audio-thread cost; a few passes usually settle the envelope.
    while (excess > threshold && iterations < kMaxIterations)
    {
        excess = SmoothOnce(p, envelope);
        ++iterations;
    }
    // Packed layout: slot s carries bin s / 2. Each bin's exponential is taken once, then
    // copied to its two slots, downwards so that no source is overwritten before it is read.
    vntfExp(envelope, size / 2);
    for (int k = size / 2 - 4; k >= 0; k -= 4)
    {
        // Slots 2k ... 2k+7 from bins k ... k+3, all read before any is written.
        const V4 v = Load4(envelope + k);
        Store4(envelope + 2 * k, __builtin_shufflevector(v, v, 0, 0, 1, 1));
        Store4(envelope + 2 * k + 4, __builtin_shufflevector(v, v, 2, 2, 3, 3));
    }
}
