#include "fft/CvntfFFTAccel.h"

#include <fftw3.h>

#include <cmath>
#include <cstring>
#include <utility>

#include "fft/FftwPlanner.h"
#include "vector/VectorOps.h"
#include "vntBlock.h"

CvntfFFTAccel::CvntfFFTAccel(int fftSize, int frameSize, int windowType, int alignment,
                             vnt::RealSplitFn splitForward, vnt::RealSplitFn splitInverse,
                             vnt::RealQuarterFn quarterInverse) noexcept
    : CvntfFFT_If(fftSize, frameSize, windowType), m_alignment(alignment), m_splitForward(splitForward),
      m_splitInverse(splitInverse), m_quarterInverse(quarterInverse)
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
    m_frameBuffer = static_cast<float*>(vntAllocate(4 * m_fftSize, m_alignment)); // zeroed
    m_status |= InitTransform();
}

int CvntfFFTAccel::InitTransform()
{
    const int N = m_fftSize;
    // From N = 64 on, room for the set-up probe follows the bins.
    const int binFloats = N >= kMinSplitSize ? ProbeOffset() + N + 2 : N + 2;
    vntAligned<float> probe;
    m_binBuffer = static_cast<float*>(vntAllocate(4 * binFloats, m_alignment)); // zeroed
    auto* bins = reinterpret_cast<fftwf_complex*>(m_binBuffer);
    auto* samples = reinterpret_cast<fftwf_complex*>(m_frameBuffer);
    m_splitForwardOn = m_splitInverseOn = m_quarterInverseOn = false;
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
        const int rows = N / 8;
        m_quarterTwiddles = static_cast<float*>(vntAllocate(4 * 6 * rows, m_alignment));
        for (int m = 0; m < rows; ++m)
            for (int x = 1; x <= 3; ++x)
            {
                const double angle = 2.0 * M_PI * static_cast<double>(x * m) / static_cast<double>(N);
                m_quarterTwiddles[(2 * x - 2) * rows + m] = static_cast<float>(std::cos(angle));
                m_quarterTwiddles[(2 * x - 1) * rows + m] = static_cast<float>(std::sin(angle));
            }
        // Room for the inverse-by-quarters check: a half-complex spectrum, the same packed, the
        // real transform's result.
        probe.reset(static_cast<float*>(vntAllocate(4 * (3 * N + 2), m_alignment)));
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
        if (!inverseSame)
            TryQuarterInverse(probe.get());
    }
    return (m_forwardPlan && m_inversePlan) ? 0 : 1;
}

// Plans the two complex FFTs of N/4 points as FFTW's inverse real transform plans them for
// itself (interleaved outputs, out of place from the bins to the frame) and keeps them when
// the pass by quarters and they give the real transform's bits. Planner lock held.
void CvntfFFTAccel::TryQuarterInverse(float* probe) noexcept
{
    const int N = m_fftSize;
    fftwf_iodim transform = {N / 4, 1, 2};
    fftwf_iodim pair = {2, N / 4, 1};
    m_quarterPlan = fftwf_plan_guru_dft(1, &transform, 1, &pair, reinterpret_cast<fftwf_complex*>(m_binBuffer),
                                        reinterpret_cast<fftwf_complex*>(m_frameBuffer), FFTW_BACKWARD,
                                        vnt::fftw::PlannerFlags());
    if (m_quarterPlan == nullptr)
        return;
    m_quarterInverseOn = QuarterMatchesReal(probe);
    if (!m_quarterInverseOn)
    {
        fftwf_destroy_plan(m_quarterPlan);
        m_quarterPlan = nullptr;
    }
}

// Two pseudo-random spectra through FFTW's inverse real transform and by quarters; the probe
// room has the object's alignment.
bool CvntfFFTAccel::QuarterMatchesReal(float* probe) noexcept
{
    const int N = m_fftSize;
    const auto bytes = sizeof(float) * static_cast<std::size_t>(N);
    float* halfComplex = probe;
    float* packed = probe + N + 2;
    float* expected = packed + N;
    bool same = true;
    unsigned state = 54321u;
    for (int round = 0; same && round < 2; ++round)
    {
        for (int i = 0; i < N + 2; ++i)
        {
            state = state * 1664525u + 1013904223u;
            halfComplex[i] = static_cast<float>(static_cast<int>(state >> 8) - (1 << 23)) / static_cast<float>(1 << 23);
        }
        halfComplex[1] = halfComplex[N + 1] = 0.0f;
        packed[0] = halfComplex[0];
        packed[1] = halfComplex[N];
        std::memcpy(packed + 2, halfComplex + 2, bytes - 2 * sizeof(float));
        fftwf_execute_dft_c2r(m_inversePlan, reinterpret_cast<fftwf_complex*>(halfComplex), expected);
        m_quarterInverse(m_binBuffer, packed, m_quarterTwiddles, N);
        fftwf_execute(m_quarterPlan);
        same = std::memcmp(expected, m_frameBuffer, bytes) == 0;
    }
    std::memset(m_frameBuffer, 0, bytes);
    std::memset(m_binBuffer, 0, sizeof(float) * static_cast<std::size_t>(ProbeOffset() + N + 2));
    return same;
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
    if (m_forwardPlan || m_inversePlan || m_quarterPlan)
    {
        std::lock_guard<std::mutex> lock(vnt::fftw::PlannerMutex());
        if (m_forwardPlan)
            fftwf_destroy_plan(m_forwardPlan);
        if (m_inversePlan)
            fftwf_destroy_plan(m_inversePlan);
        if (m_quarterPlan)
            fftwf_destroy_plan(m_quarterPlan);
    }
    m_forwardPlan = nullptr;
    m_inversePlan = nullptr;
    m_quarterPlan = nullptr;
    m_quarterInverseOn = false;
    vntDeallocate(m_quarterTwiddles);
    m_quarterTwiddles = nullptr;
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
    if (m_quarterInverseOn)
    {
        // As below: the pass reads the whole spectrum before the FFTs write the frame.
        m_quarterInverse(m_binBuffer, spectrum, m_quarterTwiddles, m_fftSize);
        auto* bins = reinterpret_cast<fftwf_complex*>(m_binBuffer);
        if (CanUseDirectly(frame))
        {
            fftwf_execute_dft(m_quarterPlan, bins, reinterpret_cast<fftwf_complex*>(frame));
            return;
        }
        fftwf_execute(m_quarterPlan);
        std::memcpy(frame, m_frameBuffer, sizeof(float) * static_cast<std::size_t>(m_frameSize));
        return;
    }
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
