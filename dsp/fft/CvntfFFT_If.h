#pragma once
// Real FFT of one power-of-two size N with an optional analysis window, made for one
// processor level through vntfCreateFFT and released through the same level's
// vntfDestroyFFT.
//
// Forward reads L = frame size samples, zero-pads them to N, applies the window (unless
// rectangular) and writes the unscaled spectrum in the packed real format (N floats: DC,
// Nyquist, then re/im of bins 1 ... N/2-1). Inverse returns the first L samples of N times
// the signal. No latency. One object must not be used by two threads at once; Forward and
// Inverse allocate nothing and take no locks.

#include <cstddef>

#include "vntBlock.h"

class CvntfFFT_If
{
public:
    enum WindowType : int
    {
        kWindowRectangular = 0,
        kWindowSine = 1,
        kWindowHann = 2,
        kWindowHamming = 3,
        kWindowBlackman = 4,
        kWindowTriangle = 5,
        kWindowSquaredTriangle = 6,
        kWindowZero = 7,
    };
    static constexpr int kNumWindowTypes = 8;

    CvntfFFT_If(const CvntfFFT_If&) = delete;
    CvntfFFT_If& operator=(const CvntfFFT_If&) = delete;

    // spectrum: N floats, may be the same array as frame; frame: L floats, left unchanged.
    virtual void Forward(float* spectrum, const float* frame) noexcept = 0;
    // frame: L floats, may be the same array as spectrum; spectrum: N floats, left unchanged.
    virtual void Inverse(float* frame, const float* spectrum) noexcept = 0;
    // Builds the transform's own resources; 0 on success.
    virtual int InitTransform() = 0;
    virtual void FreeTransform() noexcept = 0;
    // Allocates and fills everything; a non-zero status afterwards means the object is unusable.
    virtual void Init() = 0;
    virtual ~CvntfFFT_If();

    int GetFFTSize() const noexcept { return m_fftSize; }
    int GetFrameSize() const noexcept { return m_frameSize; }
    int GetWindowType() const noexcept { return m_windowType; }
    int GetStatus() const noexcept { return m_status; }
    const float* GetWindow() const noexcept { return m_window; }

    // Objects live in the library's allocator (8-byte alignment).
    static void* operator new(std::size_t bytes);
    static void operator delete(void* p) noexcept;

protected:
    CvntfFFT_If(int fftSize, int frameSize, int windowType) noexcept;

    // Allocates the window (L floats) and fills it for the window type.
    void AllocateWindow();
    // dst (N floats) = frame's L samples, zero-padded, windowed. dst may be frame.
    void LoadFrame(float* dst, const float* frame) const noexcept;

    const int m_fftSize;
    const int m_frameSize;
    const int m_windowType;
    vntFloats m_window;
    int m_status = 0;

private:
    void FillWindow() noexcept;
};
