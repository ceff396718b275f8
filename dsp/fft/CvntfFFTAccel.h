#pragma once
// Real FFT of the accelerated processor levels, on FFTW (single precision). From N = 64 on,
// the transform is FFTW's complex FFT of N/2 points on the samples read as complex values,
// plus the level's own split step (fft/RealSplit.h), where FFTW's real transform makes the
// same complex FFT and the same split step: checked at Init on a probe frame, each way, so
// the results are FFTW's real transform's, bit for bit, without its slower conversion pass.
// Elsewhere (and below N = 64) that way stays FFTW's real transform. With FFTW 3.3.10 the
// forward transform takes the split path for N = 64 ... 8192, the inverse up to N = 512. From
// there on FFTW's inverse real transform is a radix-4 pass in SSE2 followed by two complex
// FFTs of N/4 points: the inverse runs the level's own version of that pass (the same
// operations, fft/RealSplit.h) and FFTW's two complex FFTs, checked at Init the same way.
//
// The plans are made at Init on the object's own aligned buffers; Forward and Inverse run
// them on the caller's arrays where those have the planned alignment, else through the
// object's buffers. Units, latency and threading as CvntfFFT_If; creation and destruction
// take the process-wide FFTW planner lock, Forward/Inverse take none.

#include "fft/CvntfFFT_If.h"
#include "fft/RealSplit.h"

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

    // Smallest N that runs through the complex FFT of N/2 points and the split steps.
    static constexpr int kMinSplitSize = 64;

    // How Init found the transforms run: forward through the split step; inverse through
    // the split step, or by quarters (else FFTW's real transforms).
    bool ForwardBySplit() const noexcept { return m_splitForwardOn; }
    bool InverseBySplit() const noexcept { return m_splitInverseOn; }
    bool InverseByQuarters() const noexcept { return m_quarterInverseOn; }

protected:
    CvntfFFTAccel(int fftSize, int frameSize, int windowType, int alignment, vnt::RealSplitFn splitForward,
                  vnt::RealSplitFn splitInverse, vnt::RealQuarterFn quarterInverse) noexcept;

private:
    bool CanUseDirectly(const float* p) const noexcept;
    // Floats from the bins to the probe room: past N/2 + 1 complex values, 32-byte aligned.
    int ProbeOffset() const noexcept { return m_fftSize + 8; }
    void SplitMatchesReal(fftwf_plan_s* halfForward, fftwf_plan_s* halfInverse, bool& forwardSame,
                          bool& inverseSame) noexcept;
    void TryQuarterInverse(float* probe) noexcept;
    bool QuarterMatchesReal(float* probe) noexcept;
    void ForwardReal(float* spectrum, const float* frame) noexcept;
    void InverseReal(float* frame, const float* spectrum) noexcept;

    const int m_alignment;         // bytes: the level's vector width
    const vnt::RealSplitFn m_splitForward;
    const vnt::RealSplitFn m_splitInverse;
    const vnt::RealQuarterFn m_quarterInverse;
    float* m_frameBuffer = nullptr; // N real samples
    float* m_binBuffer = nullptr;   // N/2 + 1 complex values (and from N = 64 the probe room)
    float* m_twiddles = nullptr;    // cos(2 pi k/N), then sin(2 pi k/N), k = 0 ... N/4
    fftwf_plan_s* m_forwardPlan = nullptr;
    fftwf_plan_s* m_inversePlan = nullptr;
    float* m_quarterTwiddles = nullptr;      // six rows of N/8 (see RealQuarterFn)
    fftwf_plan_s* m_quarterPlan = nullptr;   // the two complex backward FFTs of N/4 points
    bool m_splitForwardOn = false;  // forward through the complex FFT and the split step
    bool m_splitInverseOn = false;  // inverse likewise
    bool m_quarterInverseOn = false; // inverse by quarters
};
