#pragma once
// Real FFT of the accelerated processor levels, on FFTW (single precision). One r2c and one
// c2r plan are made at Init on the object's own aligned buffers; Forward and Inverse copy
// into those buffers, execute, and repack between FFTW's half-complex array (N/2+1 bins)
// and the packed real format. Units, latency and threading as CvntfFFT_If; creation and
// destruction take the process-wide FFTW planner lock, Forward/Inverse take none.

#include "fft/CvntfFFT_If.h"

struct fftwf_plan_s;

class CvntfFFTAccel : public CvntfFFT_If
{
public:
    ~CvntfFFTAccel() override;

    void Forward(float* spectrum, const float* frame) noexcept override;
    void Inverse(float* frame, const float* spectrum) noexcept override;
    int InitTransform() override;
    void FreeTransform() noexcept override;
    void Init() override;

    int GetAlignment() const noexcept { return m_alignment; }

protected:
    CvntfFFTAccel(int fftSize, int frameSize, int windowType, int alignment) noexcept;

private:
    bool CanUseDirectly(const float* p) const noexcept;

    const int m_alignment;         // bytes: the level's vector width
    float* m_frameBuffer = nullptr; // N real samples
    float* m_binBuffer = nullptr;   // N/2 + 1 complex bins
    fftwf_plan_s* m_forwardPlan = nullptr;
    fftwf_plan_s* m_inversePlan = nullptr;
};
