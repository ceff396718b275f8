/*
 * Computes the cross-correlation of two signals with one FFT. CreateInstance checks maxLength and
 * picks the transform size, and Init allocates two frame buffers and a rectangular-window FFT.
 * Process zero-pads both signals into those buffers and multiplies x's spectrum by y's conjugate.
 * It then scales the product, transforms it back, and rearranges the circular result into lag
 * order. The buffers are reused on every call, so one object serves one thread at a time.
 */
#include "fft/CvntfCcf_If.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "fft/CvntfFFT_If.h"
#include "vector/VectorOps.h"
#include "vntResult.h"

namespace
{
constexpr int kMaxLength = 1 << 24;
}

CvntfCcf_If::CvntfCcf_If(int maxLength, int fftSize, bool normalise) noexcept
    : m_maxLength(maxLength), m_fftSize(fftSize), m_normalise(normalise)
{
}

CvntfCcf_If::~CvntfCcf_If() = default;

void* CvntfCcf_If::operator new(std::size_t bytes)
{
    return vntAllocate(static_cast<int>(bytes), 8);
}

void CvntfCcf_If::operator delete(void* p) noexcept
{
    vntDeallocate(p);
}

int CvntfCcf_If::CreateInstance(CvntfCcf_If** out, int maxLength, bool normalise)
{
    if (!out)
        return kVntInvalidArgument;
    *out = nullptr;
    if (maxLength <= 0 || maxLength > kMaxLength)
        return kVntInvalidArgument;
    vntfInitVectorOps(-1);
    // Doubling from 4 gives the smallest power of two that is at least 2 * maxLength: maxLength
    // 100 gives 256, and maxLength 1 keeps 4.
    int fftSize = 4;
    while (fftSize < 2 * maxLength)
        fftSize *= 2;
    auto* ccf = new CvntfCcf_If(maxLength, fftSize, normalise);
    int result = kVntOk;
    // If Init throws, the half-built object is deleted before the exception is rethrown, so it
    // does not leak.
    try
    {
        result = ccf->Init();
    }
    catch (...)
    {
        delete ccf;
        throw;
    }
    if (result != kVntOk)
    {
        delete ccf;
        return result;
    }
    *out = ccf;
    return kVntOk;
}

void CvntfCcf_If::DestroyInstance(CvntfCcf_If** p) noexcept
{
    if (!p)
        return;
    delete *p;
    *p = nullptr;
}

int CvntfCcf_If::Init()
{
    m_x.reset(vntfAllocate(m_fftSize));
    m_y.reset(vntfAllocate(m_fftSize));
    return vntCreateFFTInto(m_fft, m_fftSize, 1, CvntfFFT_If::kWindowRectangular);
}

float CvntfCcf_If::NormalisationScale(const float* x, const float* y, int n, const int lengths[2]) const noexcept
{
    // A standard deviation needs two samples; a constant signal has none to normalise by.
    if (lengths[0] < 2 || lengths[1] < 2)
        return 0.0f;
    float sx = 0.0f, sy = 0.0f;
    vntfStdDev(x, &sx, lengths[0]);
    vntfStdDev(y, &sy, lengths[1]);
    const float denom = static_cast<float>(n) * sx * sy;
    // The negated comparison also catches NaN; a zero or non-finite denominator gives a scale of
    // 0, so the output is all zeros.
    if (!(denom > 0.0f) || !std::isfinite(denom))
        return 0.0f;
    return 1.0f / denom;
}

int CvntfCcf_If::Process(float* correlation, const float* x, const float* y, const int lengths[2]) noexcept
{
    const int lx = lengths[0], ly = lengths[1];
    if (lx < 1 || ly < 1 || lx > m_maxLength || ly > m_maxLength)
        return kVntInvalidArgument;
    const int N = m_fftSize;
    const int n = std::min(lx, ly);

    // Each frame: the segment, then zeros up to the transform size.
    std::memcpy(m_x, x, sizeof(float) * static_cast<std::size_t>(lx));
    std::memcpy(m_y, y, sizeof(float) * static_cast<std::size_t>(ly));
    vntfSetZero(m_x + lx, N - lx);
    vntfSetZero(m_y + ly, N - ly);
    // The scale must be computed now, because the forward transforms overwrite m_x and m_y in
    // place.
    const float norm = m_normalise ? NormalisationScale(m_x, m_y, n, lengths) : 1.0f;

    m_fft->Forward(m_x, m_x);
    m_fft->Forward(m_y, m_y);
    vntfConjugate(m_y, N);
    vntfMulSpectrum(m_x, m_y, N / 2);
    vntfMulConst(m_x, 1.0f / static_cast<float>(N), N);
    if (m_normalise)
        vntfMulConst(m_x, norm, N);
    m_fft->Inverse(m_x, m_x);

    if (correlation)
    {
        // Negative lags sit at the end of the circular result.
        const std::size_t negative = static_cast<std::size_t>(n - 1);
        // For lx = 3 and ly = 5: n = 3, so lags -2 and -1 come from m_x[N-2] and m_x[N-1], then 5
        // values give lags 0 to 4, 7 in all.
        std::memcpy(correlation, m_x + N - static_cast<int>(negative), sizeof(float) * negative);
        const int positive = std::max(lx, ly);
        std::memcpy(correlation + negative, m_x, sizeof(float) * static_cast<std::size_t>(positive));
    }
    return kVntOk;
}
