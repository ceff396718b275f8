/*
 * Stores the settings shared by every level's FFT, allocates objects through the library
 * allocator, and builds the analysis window that LoadFrame applies before a forward transform.
 * AllocateWindow must run before LoadFrame for any window type other than rectangular, because
 * LoadFrame then multiplies by m_window.
 */
#include "fft/CvntfFFT_If.h"

#include <cmath>
#include <cstring>

#include "vector/VectorOps.h"

namespace
{
constexpr float kPi = 3.1415927f;
}

CvntfFFT_If::CvntfFFT_If(int fftSize, int frameSize, int windowType) noexcept
    : m_fftSize(fftSize), m_frameSize(frameSize), m_windowType(windowType)
{
}

CvntfFFT_If::~CvntfFFT_If() = default;

void* CvntfFFT_If::operator new(std::size_t bytes)
{
    return vntAllocate(static_cast<int>(bytes), 8);
}

void CvntfFFT_If::operator delete(void* p) noexcept
{
    vntDeallocate(p);
}

void CvntfFFT_If::AllocateWindow()
{
    m_window.reset(vntfAllocate(m_frameSize));
    FillWindow();
}

void CvntfFFT_If::FillWindow() noexcept
{
    const int L = m_frameSize;
    float* w = m_window;
    switch (m_windowType)
    {
    case kWindowRectangular:
        for (int i = 0; i < L; ++i)
            w[i] = 1.0f;
        break;
    case kWindowSine:
        for (int i = 0; i < L; ++i)
            w[i] = std::sin(kPi * static_cast<float>(i + 1) / static_cast<float>(L + 1));
        break;
    case kWindowHann:
        for (int i = 0; i < L; ++i)
            w[i] = 0.5f * (1.0f - std::cos(2.0f * kPi * static_cast<float>(i + 1) / static_cast<float>(L + 1)));
        break;
    case kWindowHamming:
        for (int i = 0; i < L; ++i)
            w[i] = 0.54f - 0.46f * std::cos(2.0f * kPi * static_cast<float>(i) / static_cast<float>(L - 1));
        break;
    case kWindowBlackman:
        for (int i = 0; i < L; ++i)
        {
            const float x = 2.0f * kPi * static_cast<float>(i) / static_cast<float>(L - 1);
            w[i] = 0.42f - 0.5f * std::cos(x) + 0.08f * std::cos(2.0f * x);
        }
        break;
    case kWindowTriangle:
    case kWindowSquaredTriangle:
    {
        const float a = static_cast<float>(L - 1) / 2.0f;
        // Each step writes a sample and its mirror, and because accepted frame sizes are even, the
        // L/2 steps cover every sample. The value is i/a, so L = 4 gives a = 1.5 and the window 0,
        // 2/3, 2/3, 0.
        for (int i = 0; i < L / 2; ++i)
        {
            float v = 1.0f - (a - static_cast<float>(i)) / a;
            if (m_windowType == kWindowSquaredTriangle)
                v *= v;
            w[i] = v;
            w[L - 1 - i] = v;
        }
        break;
    }
    case kWindowZero:
        vntfSetZero(w, L);
        break;
    default:
        break; // refused by the create functions
    }
}

void CvntfFFT_If::LoadFrame(float* dst, const float* frame) const noexcept
{
    // memmove is used rather than memcpy because dst and frame may overlap, and the copy is
    // skipped entirely when they are the same array.
    if (dst != frame)
        std::memmove(dst, frame, sizeof(float) * static_cast<std::size_t>(m_frameSize));
    if (m_fftSize > m_frameSize)
        std::memset(dst + m_frameSize, 0, sizeof(float) * static_cast<std::size_t>(m_fftSize - m_frameSize));
    // Only the first L samples are multiplied, since the zero padding after them stays zero.
    if (m_windowType != kWindowRectangular)
        vntfMul(dst, m_window, m_frameSize);
}
