#include "fft/CvntfFFTAccel.h"

#include <fftw3.h>

#include <cmath>
#include <cstring>
#include <utility>

#include "fft/FftwPlanner.h"
#include "vector/VectorOps.h"

CvntfFFTAccel::CvntfFFTAccel(int fftSize, int frameSize, int windowType, int alignment,
                             vnt::RealSplitFn splitForward, vnt::RealSplitFn splitInverse) noexcept
    : CvntfFFT_If(fftSize, frameSize, windowType), m_alignment(alignment), m_splitForward(splitForward),
      m_splitInverse(splitInverse)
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
    // From N = 64 on, room for the set-up probe follows the bins.
    const int binFloats = N >= kMinSplitSize ? ProbeOffset() + N + 2 : N + 2;
    m_binBuffer = static_cast<float*>(vntAllocate(4 * binFloats, m_alignment));
    std::memset(m_binBuffer, 0, sizeof(float) * static_cast<std::size_t>(binFloats));
    auto* bins = reinterpret_cast<fftwf_complex*>(m_binBuffer);
    auto* samples = reinterpret_cast<fftwf_complex*>(m_frameBuffer);
    m_splitForwardOn = m_splitInverseOn = false;
    if (N >= kMinSplitSize)
    {
        const int quarter = N / 4;
        m_twiddles = static_cast<float*>(vntAllocate(4 * 2 * (quarter + 1), m_alignment));
        // Rounded from double, as FFTW rounds its own twiddles.
        for (int k = 0; k <= quarter; ++k)
        {
            const double angle = 2.0 * M_PI * static_cast<double>(k) / static_cast<double>(N);
            m_twiddles[k] = static_cast<float>(std::cos(angle));
            m_twiddles[quarter + 1 + k] = static_cast<float>(std::sin(angle));
        }
    }
    std::lock_guard<std::mutex> lock(vnt::fftw::PlannerMutex());
    const unsigned flags = vnt::fftw::PlannerFlags();
    // Forward plans read the caller's const frame: they must not write it.
    const unsigned forwardFlags = (flags & ~FFTW_DESTROY_INPUT) | FFTW_PRESERVE_INPUT;
    m_forwardPlan = fftwf_plan_dft_r2c_1d(N, m_frameBuffer, bins, forwardFlags);
    m_inversePlan = fftwf_plan_dft_c2r_1d(N, bins, m_frameBuffer, flags);
    if (m_twiddles != nullptr && m_forwardPlan != nullptr && m_inversePlan != nullptr)
    {
        fftwf_plan_s* halfForward = fftwf_plan_dft_1d(N / 2, samples, bins, FFTW_FORWARD, forwardFlags);
        fftwf_plan_s* halfInverse = fftwf_plan_dft_1d(N / 2, bins, samples, FFTW_BACKWARD, flags);
        bool forwardSame = false;
        bool inverseSame = false;
        if (halfForward != nullptr && halfInverse != nullptr)
            SplitMatchesReal(halfForward, halfInverse, forwardSame, inverseSame);
        if (forwardSame)
            std::swap(m_forwardPlan, halfForward);
        if (inverseSame)
            std::swap(m_inversePlan, halfInverse);
        m_splitForwardOn = forwardSame;
        m_splitInverseOn = inverseSame;
        for (fftwf_plan_s* unused : {halfForward, halfInverse})
            if (unused != nullptr)
                fftwf_destroy_plan(unused);
    }
    return (m_forwardPlan && m_inversePlan) ? 0 : 1;
}

// FFTW chooses its real transforms' decompositions per size; where they are not the complex
// FFT of N/2 points with the same split step, the split path rounds differently. Runs both
// ways on one pseudo-random frame and its spectrum, on the object's own buffers: the frame
// buffer F, the bin buffer A and the probe room B behind it.
void CvntfFFTAccel::SplitMatchesReal(fftwf_plan_s* halfForward, fftwf_plan_s* halfInverse, bool& forwardSame,
                                     bool& inverseSame) noexcept
{
    const int N = m_fftSize;
    const auto bytes = sizeof(float) * static_cast<std::size_t>(N);
    float* F = m_frameBuffer;
    float* A = m_binBuffer;
    float* B = m_binBuffer + ProbeOffset();
    unsigned state = 12345u;
    for (int i = 0; i < N; ++i)
    {
        state = state * 1664525u + 1013904223u;
        F[i] = static_cast<float>(static_cast<int>(state >> 8) - (1 << 23)) / static_cast<float>(1 << 23);
    }
    // Forward: FFTW's half-complex output (A) against the split path (B, then F).
    fftwf_execute_dft_r2c(m_forwardPlan, F, reinterpret_cast<fftwf_complex*>(A));
    fftwf_execute_dft(halfForward, reinterpret_cast<fftwf_complex*>(F), reinterpret_cast<fftwf_complex*>(B));
    m_splitForward(F, B, m_twiddles, m_twiddles + N / 4 + 1, N);
    forwardSame = F[0] == A[0] && F[1] == A[N] && std::memcmp(F + 2, A + 2, bytes - 2 * sizeof(float)) == 0;
    // Inverse of FFTW's spectrum both ways: packed in F through the split path into F, the
    // half-complex A through FFTW's real inverse into B.
    F[0] = A[0];
    F[1] = A[N];
    std::memcpy(F + 2, A + 2, bytes - 2 * sizeof(float));
    m_splitInverse(B, F, m_twiddles, m_twiddles + N / 4 + 1, N);
    fftwf_execute_dft(halfInverse, reinterpret_cast<fftwf_complex*>(B), reinterpret_cast<fftwf_complex*>(F));
    fftwf_execute_dft_c2r(m_inversePlan, reinterpret_cast<fftwf_complex*>(A), B);
    inverseSame = std::memcmp(F, B, bytes) == 0;
    std::memset(F, 0, bytes);
    std::memset(A, 0, sizeof(float) * static_cast<std::size_t>(ProbeOffset() + N + 2));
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
    vntDeallocate(m_twiddles);
    m_twiddles = nullptr;
}

bool CvntfFFTAccel::CanUseDirectly(const float* p) const noexcept
{
    // FFTW may run a plan on other arrays of the same SIMD alignment as the planned ones.
    return m_frameSize == m_fftSize &&
           fftwf_alignment_of(const_cast<float*>(p)) == fftwf_alignment_of(m_frameBuffer);
}

void CvntfFFTAccel::Forward(float* spectrum, const float* frame) noexcept
{
    if (!m_splitForwardOn)
    {
        ForwardReal(spectrum, frame);
        return;
    }
    const int N = m_fftSize;
    auto* bins = reinterpret_cast<fftwf_complex*>(m_binBuffer);
    // The plan never writes its input, so an unwindowed, unpadded frame is read in place.
    if (m_windowType == kWindowRectangular && CanUseDirectly(frame))
    {
        fftwf_execute_dft(m_forwardPlan, reinterpret_cast<fftwf_complex*>(const_cast<float*>(frame)), bins);
    }
    else
    {
        LoadFrame(m_frameBuffer, frame);
        fftwf_execute(m_forwardPlan);
    }
    m_splitForward(spectrum, m_binBuffer, m_twiddles, m_twiddles + N / 4 + 1, N);
}

void CvntfFFTAccel::Inverse(float* frame, const float* spectrum) noexcept
{
    if (!m_splitInverseOn)
    {
        InverseReal(frame, spectrum);
        return;
    }
    const int N = m_fftSize;
    // The split step reads the whole spectrum before the transform writes the frame, so the
    // frame may be the spectrum's array.
    m_splitInverse(m_binBuffer, spectrum, m_twiddles, m_twiddles + N / 4 + 1, N);
    auto* bins = reinterpret_cast<fftwf_complex*>(m_binBuffer);
    if (CanUseDirectly(frame))
    {
        fftwf_execute_dft(m_inversePlan, bins, reinterpret_cast<fftwf_complex*>(frame));
        return;
    }
    fftwf_execute(m_inversePlan);
    std::memcpy(frame, m_frameBuffer, sizeof(float) * static_cast<std::size_t>(m_frameSize));
}

void CvntfFFTAccel::ForwardReal(float* spectrum, const float* frame) noexcept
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

void CvntfFFTAccel::InverseReal(float* frame, const float* spectrum) noexcept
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
