#include "fft/CvntfFFTAccel.h"

#include <fftw3.h>

#include <cstring>

#include "fft/FftwPlanner.h"
#include "vector/VectorOps.h"

CvntfFFTAccel::CvntfFFTAccel(int fftSize, int frameSize, int windowType, int alignment) noexcept
    : CvntfFFT_If(fftSize, frameSize, windowType), m_alignment(alignment)
{
}

CvntfFFTAccel::~CvntfFFTAccel()
{
    FreeTransform();
    vntDeallocate(m_frameBuffer);
    m_frameBuffer = nullptr;
}

void CvntfFFTAccel::Init()
{
    AllocateWindow();
    m_frameBuffer = static_cast<float*>(vntAllocate(4 * m_fftSize, m_alignment));
    std::memset(m_frameBuffer, 0, sizeof(float) * static_cast<std::size_t>(m_fftSize));
    m_status |= InitTransform();
}

int CvntfFFTAccel::InitTransform()
{
    const int N = m_fftSize;
    m_binBuffer = static_cast<float*>(vntAllocate(4 * (N + 2), m_alignment));
    std::memset(m_binBuffer, 0, sizeof(float) * static_cast<std::size_t>(N + 2));
    auto* bins = reinterpret_cast<fftwf_complex*>(m_binBuffer);
    {
        std::lock_guard<std::mutex> lock(vnt::fftw::PlannerMutex());
        const unsigned flags = vnt::fftw::PlannerFlags();
        // Forward runs this plan straight on the caller's const frame: it must not write it.
        m_forwardPlan = fftwf_plan_dft_r2c_1d(N, m_frameBuffer, bins, (flags & ~FFTW_DESTROY_INPUT) | FFTW_PRESERVE_INPUT);
        m_inversePlan = fftwf_plan_dft_c2r_1d(N, bins, m_frameBuffer, flags);
    }
    return (m_forwardPlan && m_inversePlan) ? 0 : 1;
}

void CvntfFFTAccel::FreeTransform() noexcept
{
    if (m_forwardPlan || m_inversePlan)
    {
        std::lock_guard<std::mutex> lock(vnt::fftw::PlannerMutex());
        if (m_forwardPlan)
            fftwf_destroy_plan(m_forwardPlan);
        if (m_inversePlan)
            fftwf_destroy_plan(m_inversePlan);
    }
    m_forwardPlan = nullptr;
    m_inversePlan = nullptr;
    vntDeallocate(m_binBuffer);
    m_binBuffer = nullptr;
}

bool CvntfFFTAccel::CanUseDirectly(const float* p) const noexcept
{
    // FFTW may run a plan on other arrays of the same SIMD alignment as the planned ones.
    return m_frameSize == m_fftSize &&
           fftwf_alignment_of(const_cast<float*>(p)) == fftwf_alignment_of(m_frameBuffer);
}

void CvntfFFTAccel::Forward(float* spectrum, const float* frame) noexcept
{
    const int N = m_fftSize;
    auto* bins = reinterpret_cast<fftwf_complex*>(m_binBuffer);
    // An r2c plan never writes its input, so an unwindowed, unpadded frame is read in place.
    if (m_windowType == kWindowRectangular && CanUseDirectly(frame))
    {
        fftwf_execute_dft_r2c(m_forwardPlan, const_cast<float*>(frame), bins);
    }
    else
    {
        LoadFrame(m_frameBuffer, frame);
        fftwf_execute(m_forwardPlan);
    }
    // Bins 0 and N/2 are real: their real parts go to floats 0 and 1; bins 1 ... N/2-1 are
    // already interleaved the packed way, one complex slot further on.
    spectrum[0] = m_binBuffer[0];
    spectrum[1] = m_binBuffer[N];
    std::memcpy(spectrum + 2, m_binBuffer + 2, sizeof(float) * static_cast<std::size_t>(N - 2));
}

void CvntfFFTAccel::Inverse(float* frame, const float* spectrum) noexcept
{
    const int N = m_fftSize;
    m_binBuffer[0] = spectrum[0];
    m_binBuffer[1] = 0.0f;
    m_binBuffer[N] = spectrum[1];
    m_binBuffer[N + 1] = 0.0f;
    std::memcpy(m_binBuffer + 2, spectrum + 2, sizeof(float) * static_cast<std::size_t>(N - 2));
    // The c2r plan overwrites m_binBuffer, which is ours; the spectrum is already copied, so
    // the frame may be written directly even when it is the spectrum's array.
    auto* bins = reinterpret_cast<fftwf_complex*>(m_binBuffer);
    if (CanUseDirectly(frame))
    {
        fftwf_execute_dft_c2r(m_inversePlan, bins, frame);
        return;
    }
    fftwf_execute_dft_c2r(m_inversePlan, bins, m_frameBuffer);
    std::memcpy(frame, m_frameBuffer, sizeof(float) * static_cast<std::size_t>(m_frameSize));
}
